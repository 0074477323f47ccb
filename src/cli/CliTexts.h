// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue ids of the texts zelko-cli prints itself (rows in
// core/text/MessageCatalogueCli.cpp, in English and Russian).
#pragma once

namespace zelko::cli {

enum CliText : int {
    // Output conventions.
    kErrorLine = 2100,
    kWarningLine = 2101,
    kProgressBytes = 2102,
    kYesNoPrompt = 2103,
    kYesWord = 2104,
    kYesShort = 2105,
    kAnsweredYes = 2106,
    kAnsweredSafely = 2107,

    // The command line.
    kSeeHelp = 2110,
    kSeeCommandHelp = 2111,
    kUnknownOption = 2112,
    kUnknownOptionNear = 2113,
    kOptionNeedsValue = 2114,
    kOptionTakesNoValue = 2115,
    kBadSpeed = 2116,
    kBadLanguage = 2117,
    kBadPortValue = 2118,
    kUnknownCommand = 2119,
    kUnknownCommandNear = 2120,
    kTooManyArguments = 2121,
    kTakesNoArguments = 2122,
    kUnknownDevice = 2123,
    kUnknownDeviceNear = 2124,
    kAmbiguousDevice = 2125,
    kNoPort = 2126,
    kPortNumberRange = 2127,
    kOnePortOnly = 2128,
    kBadArguments = 2129,
    kPortNumber = 2130,
    kPortNumberDevice = 2131,
    kDeviceFromSignature = 2132,
    kLockedChipUnknown = 2133,
    kUnknownSignature = 2134,
    kChipLocked = 2135,
    kWrongChip = 2136,
    kGoingOnForced = 2137,
    kForceToOverride = 2138,
    kAutoProgramTakesProject = 2139,
    kLogOnlyAutoProgram = 2172,
    kChipLockedNoRead = 2173,
    kSecondsLeft = 2174,
    kBoardDidNotAnswer = 2179,
    kBoardAnsweredOtherwise = 2199,

    // Help.
    kHelpHeader = 2140,
    kHelpFooter = 2141,
    kSummaryHelp = 2142,
    kHelpHelp = 2143,
    kSummaryDevices = 2144,
    kHelpDevices = 2145,
    kSummaryPorts = 2146,
    kHelpPorts = 2147,
    kSummarySignature = 2148,
    kHelpSignature = 2149,
    kSummaryCalibration = 2150,
    kHelpCalibration = 2151,
    kSummaryInfo = 2152,
    kHelpInfo = 2153,
    kSummaryErase = 2154,
    kHelpErase = 2155,
    kSummaryBlank = 2156,
    kHelpBlank = 2157,
    kSummaryProgram = 2158,
    kHelpProgram = 2159,
    kSummaryRead = 2160,
    kHelpRead = 2161,
    kSummaryVerify = 2162,
    kHelpVerify = 2163,
    kSummaryFuses = 2164,
    kHelpFuses = 2165,
    kSummaryAutoProgram = 2166,
    kHelpAutoProgram = 2167,
    kSummaryImage = 2168,
    kHelpImage = 2169,
    kSummaryUpdateFirmware = 2170,
    kHelpUpdateFirmware = 2171,

    // Files.
    kOutputIsDirectory = 2175,
    kOutputNoDirectory = 2176,
    kOutputNotWritable = 2177,
    kNoEeprom = 2178,

    // devices, ports.
    kCannotWriteOutput = 2180,
    kCannotReadInput = 2184,
    kPortsHeader = 2181,
    kPortsNone = 2182,
    kPortAccessOk = 2183,
    kPortSettingsValue = 2187,
    kPortsFootnote = 2188,
    kNoCalibrationBytes = 2189,
    kPortUsbSerial = 2190,

    // update-firmware.
    kPowerCycleRequest = 2191,
    kWaitingForBootloader = 2192,
    kBootloaderNotFound = 2193,
    kBootloaderWaitCancelled = 2194,

    // Verify.
    kVerifyMismatchFlash = 2195,
    kVerifyMismatchEeprom = 2196,
    kVerifyMismatchLine = 2197,
    kVerifyMismatchMore = 2198,

    // Lock and fuse bits.
    kBadFuseState = 2200,
    kBadFuseByte = 2201,
    kBadLockMode = 2202,
    kNoSuchFuseByte = 2203,
    kBadFuseBit = 2204,
    kNoSuchFuseBit = 2205,
    kLockModeShort = 2206,
    kLockModeLine = 2207,
    kProgrammed = 2208,
    kUnprogrammed = 2209,
    kLockByteName = 2210,
    kLowByteName = 2211,
    kHighByteName = 2212,
    kExtByteName = 2213,
    kNoFuses = 2214,
    kFusesNotReadable = 2215,
    kFusesNeedProject = 2216,
    kFusesUnchanged = 2217,
    kFusesProgrammed = 2218,
    kFusesProgrammedUnread = 2219,
    kFusesReadBackDiffers = 2220,
    kUnsafeFusesToProgram = 2221,
    kFusesRisky = 2222,
    // The lock/fuse guard (the findings' own texts are the core's).
    kUnsafeFusesToRun = 2280,
    kFusesGuardWarning = 2281,
    kFusesWrittenAnyway = 2282,

    // Several boards at once.
    kGangBoardOk = 2230,
    kGangBoardFailed = 2231,
    kGangAllOk = 2232,
    kGangSomeFailed = 2233,

    // A verified image longer than the chip's memory.
    kImageLongerThanChip = 2234,
    // An image file without any byte in it.
    kImageEmpty = 2235,
    // A file that could not be saved, and why.
    kCannotWriteFile = 2236,
    // Inputs that must not trick or hang the program.
    kSamePortTwice = 2290,
    kUnsupportedPart = 2291,
    // A chip that autoprogram refuses, --force or not.
    kAutoProgramNeverForced = 2295,

    // The core's own "Cannot save file".
    kCannotSaveFile = 1015,
};

}  // namespace zelko::cli
