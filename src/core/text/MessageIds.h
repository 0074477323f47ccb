// SPDX-License-Identifier: GPL-3.0-or-later
// The named ids of the message catalogue. Each constant carries the number of
// arguments its text takes (the printf conversions of the English row), so
// Text(msg::X, ...) with the wrong number of arguments does not compile. The
// numbers are the catalogue's keys and never change; a new row gets a new
// number and a constant here.
#pragma once

#include "core/text/MessageId.h"

namespace zelko::msg {

// Warning: some of fuse bits you are going to program can make this d...
inline constexpr MessageId<0> QuestionHeading{1001};
// \n  -  %s should be unprogrammed
inline constexpr MessageId<1> FuseShouldBeUnprogrammed{1002};
// \n  -  %s should be programmed
inline constexpr MessageId<1> FuseShouldBeProgrammed{1003};
// \nContinue?
inline constexpr MessageId<0> QuestionEnd{1004};
// Warning
inline constexpr MessageId<0> Warning{1005};
// No
inline constexpr MessageId<0> No{1006};
// LB1: Write protect
inline constexpr MessageId<0> LockWriteProtect{1007};
// LB1+LB2: R&&W protect
inline constexpr MessageId<0> LockReadWriteProtect{1008};
// LB1+LB2+LB3 (89S only)
inline constexpr MessageId<0> LockAllThree89S{1009};
// No locking
inline constexpr MessageId<0> NoLocking{1010};
// LB1
inline constexpr MessageId<0> LockLb1{1011};
// LB1+LB2
inline constexpr MessageId<0> LockLb1Lb2{1012};
// LB1+LB2+LB3
inline constexpr MessageId<0> LockLb1Lb2Lb3{1013};
// Unused
inline constexpr MessageId<0> Unused{1014};
// Cannot save file
inline constexpr MessageId<0> CannotSaveFile{1015};
// ZELKO Program 11.68
inline constexpr MessageId<0> ProgramTitle{1016};
// Would you like to save '%s' in Intel HEX format?
inline constexpr MessageId<1> SaveInIntelHEX{1017};
// Warning: Saving this file in Intel HEX will lose data above 64K. Wo...
inline constexpr MessageId<0> HexLosesDataAbove64K{1018};
// Not enough memory
inline constexpr MessageId<0> NotEnoughMemory{1019};
// Error in HEX file
inline constexpr MessageId<0> ErrorInHEXFile{1020};
// If this file is in Intel HEX format, its control sum is invalid. Wo...
inline constexpr MessageId<0> HexChecksumLoadAnyway{1021};
// Cannot read file '%s'
inline constexpr MessageId<1> CannotReadFile{1022};
// Cannot load file
inline constexpr MessageId<0> CannotLoadFile{1023};
// Error reading project file '%s'
inline constexpr MessageId<1> ProjectFileReadError{1024};
// Programmer ZKxx series
inline constexpr MessageId<0> ProgrammerSeriesTitle{1025};
// Warning: incorrect disconnection.
inline constexpr MessageId<0> WarningIncorrectDisconnection{1026};
// Connection error
inline constexpr MessageId<0> ConnectionError{1027};
// Warning: only first %d bytes %s will be processed.
inline constexpr MessageId<2> WarningOnlyFirstBytes{1028};
// Unknown firmware version
inline constexpr MessageId<0> UnknownFirmwareVersion{1029};
// Reading firmware version...
inline constexpr MessageId<0> ReadingFirmwareVersion{1030};
// Select COM port or click 'search board'
inline constexpr MessageId<0> SelectCOMPortClick{1031};
// No board specified
inline constexpr MessageId<0> NoBoardSpecified{1032};
// Error reading version
inline constexpr MessageId<0> ErrorReadingVersion{1033};
// Unknown version
inline constexpr MessageId<0> UnknownVersion{1034};
// Error reading serial number
inline constexpr MessageId<0> ErrorReadingSerialNumber{1035};
//  (Serial number %02X %02X %02X %02X %02X)
inline constexpr MessageId<5> SerialNumber{1036};
// Connecting to COM%d... 
inline constexpr MessageId<1> ConnectingComPort{1037};
// Version conflict.\nFW version: %c.%c%c\nRequired version %c.%c%c.\n...
inline constexpr MessageId<6> VersionConflictFWVersion{1038};
// Reset strobe... (%d ms)
inline constexpr MessageId<1> ResetStrobeMs{1039};
// Connection accepted
inline constexpr MessageId<0> ConnectionAccepted{1040};
// Flash length: %d (0x%X) bytes, Checksum = 0x%04X
inline constexpr MessageId<3> FlashLength0xBytes{1041};
// Device erased, but signature not checked
inline constexpr MessageId<0> ErasedSignatureNotChecked{1042};
// Chip erased; signature: %02X %02X %02X - %s
inline constexpr MessageId<4> ChipErasedSignature{1043};
// Chip not erased - device is locked
inline constexpr MessageId<0> ChipNotErasedDevice{1044};
// Device is still locked
inline constexpr MessageId<0> DeviceStillLocked{1045};
// Device erased
inline constexpr MessageId<0> DeviceErased{1046};
// Connection error while verifying signature
inline constexpr MessageId<0> ConnectionErrorWhileVerifying{1047};
// Device signature %02X %02X %02X (%s) does not match your selection ...
inline constexpr MessageId<5> DeviceSignatureDoesNot{1048};
// Device signature does not match your selection or device is locked....
inline constexpr MessageId<0> DeviceSignatureDoesNotMatch{1049};
// Device is locked. Erase it now?
inline constexpr MessageId<0> DeviceLockedEraseNow{1050};
// Flash program: ERROR
inline constexpr MessageId<0> FlashProgramERROR{1051};
// Flash program: Done (%d bytes programmed)
inline constexpr MessageId<1> FlashProgramDoneBytes{1052};
// Flash verify: OK (%d bytes verified)
inline constexpr MessageId<1> FlashVerifyOKBytes{1053};
// Flash verify: ERROR at byte %d (0x%X)
inline constexpr MessageId<2> FlashVerifyERRORAt{1054};
// Eeprom program: Done (%d bytes programmed)
inline constexpr MessageId<1> EepromProgramDoneBytes{1055};
// Eeprom verify: OK (%d bytes verified)
inline constexpr MessageId<1> EepromVerifyOKBytes{1056};
// Eeprom verify: ERROR at byte %d (0x%X)
inline constexpr MessageId<2> EepromVerifyERRORAt{1057};
// This device does not have Eeprom on-chip
inline constexpr MessageId<0> DeviceDoesNotEeprom{1058};
// This device do not have a 'read lock/fuse bits' function.
inline constexpr MessageId<0> NoReadLockFuseFunction{1059};
// Signature for AT89S devices can not be read via SPI
inline constexpr MessageId<0> SignatureForAT89SDevices{1060};
// Signature: %02X %02X %02X - %s
inline constexpr MessageId<4> SignatureRead{1061};
// Connection error while trying to program lock bits
inline constexpr MessageId<0> ConnectionErrorWhileTrying{1062};
// Autoprogram: DONE (no buffers programmed)
inline constexpr MessageId<0> AutoprogramDONENoBuffers{1063};
// Autoprogram: DONE (%d Flash bytes programmed)
inline constexpr MessageId<1> AutoprogramDONEFlashBytes{1064};
// Autoprogram: DONE (%d Eeprom bytes programmed)
inline constexpr MessageId<1> AutoprogramDONEEepromBytes{1065};
// Autoprogram: DONE (%d Flash and %d Eeprom bytes programmed)
inline constexpr MessageId<2> AutoprogramDONEFlashEeprom{1066};
// Autoprogram: ERROR - verification failed
inline constexpr MessageId<0> AutoprogramERRORVerificationFailed{1067};
// %s on COM%d
inline constexpr MessageId<2> BoardOnComPort{1068};
// %s\nVoltage: 3.3 ... 5.0 V\nSerial number: %02X %02X %02X %02X %02X
inline constexpr MessageId<6> BoardInfoSerialNumber{1069};
// Calibration byte:\n
inline constexpr MessageId<0> CalibrationByte{1070};
// Program
inline constexpr MessageId<0> ProgramCaption{1071};
// Programming Flash
inline constexpr MessageId<0> ProgrammingFlash{1072};
// Programming Eeprom
inline constexpr MessageId<0> ProgrammingEeprom{1073};
// Eeprom length: %d (0x%X) bytes, Checksum = 0x%04X
inline constexpr MessageId<3> EepromLength0xBytes{1074};
// Erasing device
inline constexpr MessageId<0> ErasingDevice{1075};
// Error connecting to programmer
inline constexpr MessageId<0> ErrorConnectingProgrammer{1076};
// Checking signature
inline constexpr MessageId<0> CheckingSignature{1077};
// Error reading signature
inline constexpr MessageId<0> ErrorReadingSignature{1078};
// Unknown ATMEL device
inline constexpr MessageId<0> UnknownATMELDevice{1079};
// Device is locked
inline constexpr MessageId<0> DeviceLocked{1080};
// Unknown device
inline constexpr MessageId<0> UnknownDeviceStatus{1081};
// Advanced version required
inline constexpr MessageId<0> AdvancedVersionRequired{1082};
// Programming cancelled
inline constexpr MessageId<0> ProgrammingCancelled{1083};
// Error programming Flash
inline constexpr MessageId<0> ErrorProgrammingFlash{1084};
// Reading Flash
inline constexpr MessageId<0> ReadingFlash{1085};
// Flash read cancelled
inline constexpr MessageId<0> FlashReadCancelled{1086};
// Error reading Flash
inline constexpr MessageId<0> ErrorReadingFlash{1087};
// Flash read: ERROR
inline constexpr MessageId<0> FlashReadERROR{1088};
// Flash read: OK
inline constexpr MessageId<0> FlashReadOK{1089};
// Verifying Flash
inline constexpr MessageId<0> VerifyingFlash{1090};
// No Flash file selected
inline constexpr MessageId<0> NoFlashFileSelected{1091};
// Flash verification cancelled
inline constexpr MessageId<0> FlashVerificationCancelled{1092};
// Connection error while verifying Flash
inline constexpr MessageId<0> ConnectionErrorWhileVerifyingFlash{1093};
// Eeprom program cancelled
inline constexpr MessageId<0> EepromProgramCancelled{1094};
// Error programming Eeprom
inline constexpr MessageId<0> ErrorProgrammingEeprom{1095};
// Reading Eeprom
inline constexpr MessageId<0> ReadingEeprom{1096};
// Read Eeprom cancelled
inline constexpr MessageId<0> ReadEepromCancelled{1097};
// Error reading Eeprom
inline constexpr MessageId<0> ErrorReadingEeprom{1098};
// Read Eeprom: OK
inline constexpr MessageId<0> ReadEepromOK{1099};
// Verifying Eeprom
inline constexpr MessageId<0> VerifyingEeprom{1100};
// No Eeprom file selected
inline constexpr MessageId<0> NoEepromFileSelected{1101};
// This device doesn't have Eeprom on-chip
inline constexpr MessageId<0> NoEepromOnChip{1102};
// Eeprom verification cancelled
inline constexpr MessageId<0> EepromVerificationCancelled{1103};
// Connection error while verifying Eeprom
inline constexpr MessageId<0> ConnectionErrorWhileVerifyingEeprom{1104};
// Connection error while reading signature
inline constexpr MessageId<0> ConnectionErrorWhileReading{1105};
// Operation cancelled
inline constexpr MessageId<0> OperationCancelled{1106};
// Verifying signature
inline constexpr MessageId<0> VerifyingSignature{1107};
// Error programming lock/fuse bits
inline constexpr MessageId<0> ErrorProgrammingLockFuse{1108};
// Lock/fuse bits programmed
inline constexpr MessageId<0> LockFuseBitsProgrammed{1109};
// Reading signature
inline constexpr MessageId<0> ReadingSignature{1110};
// Device is locked
inline constexpr MessageId<0> DeviceLockedStatus{1111};
// Read signature
inline constexpr MessageId<0> ReadSignature{1112};
// Reset device
inline constexpr MessageId<0> ResetDevice{1113};
// Checking device
inline constexpr MessageId<0> CheckingDevice{1114};
// Blank check: Flash is not empty
inline constexpr MessageId<0> BlankCheckFlashNot{1115};
// Blank check cancelled
inline constexpr MessageId<0> BlankCheckCancelled{1116};
// Error checking Flash
inline constexpr MessageId<0> ErrorCheckingFlash{1117};
// Blank check: Error
inline constexpr MessageId<0> BlankCheckError{1118};
// Blank check: Flash is blank
inline constexpr MessageId<0> BlankCheckFlashBlank{1119};
// Error reading signature
inline constexpr MessageId<0> ErrorReadingSignatureStatus{1120};
// Autoprogram...
inline constexpr MessageId<0> Autoprogram{1121};
// Autoprogram: ERROR erasing device
inline constexpr MessageId<0> AutoprogramERRORErasingDevice{1122};
// Autoprogram: ERROR Flash is not empty
inline constexpr MessageId<0> AutoprogramERRORFlashNot{1123};
// Autoprogram: ERROR checking device
inline constexpr MessageId<0> AutoprogramERRORCheckingDevice{1124};
// Autoprogram: ERROR reloading Flash
inline constexpr MessageId<0> AutoprogramERRORReloadingFlash{1125};
// Autoprogram: ERROR programming Flash
inline constexpr MessageId<0> AutoprogramERRORProgrammingFlash{1126};
// Autoprogram: ERROR verifying Flash
inline constexpr MessageId<0> AutoprogramERRORVerifyingFlash{1127};
// Autoprogram: ERROR reloading Eeprom
inline constexpr MessageId<0> AutoprogramERRORReloadingEeprom{1128};
// Autoprogram: ERROR programming Eeprom
inline constexpr MessageId<0> AutoprogramERRORProgrammingEeprom{1129};
// Autoprogram: ERROR verifying Eeprom
inline constexpr MessageId<0> AutoprogramERRORVerifyingEeprom{1130};
// Lock bits...
inline constexpr MessageId<0> LockBitsEllipsis{1131};
// Error programming lock bits
inline constexpr MessageId<0> ErrorProgrammingLockBits{1132};
// No actions in autoprogram
inline constexpr MessageId<0> NoActionsInAutoprogram{1133};
// Searching for programmer...
inline constexpr MessageId<0> SearchingForProgrammer{1134};
// Searching...
inline constexpr MessageId<0> SearchingEllipsis{1135};
// Searching for programmer on COM%d
inline constexpr MessageId<1> SearchingForProgrammerOn{1136};
// COM%d...
inline constexpr MessageId<1> ComPortEllipsis{1137};
// Unknown version
inline constexpr MessageId<0> UnknownVersionStatus{1138};
// Programmer was not found
inline constexpr MessageId<0> ProgrammerNotFound{1139};
// Error reading calibration bytes
inline constexpr MessageId<0> ErrorReadingCalibrationBytes{1140};
// Reading calibration bytes...
inline constexpr MessageId<0> ReadingCalibrationBytes{1141};
// Restarting device...
inline constexpr MessageId<0> RestartingDevice{1142};
// Device restarted
inline constexpr MessageId<0> DeviceRestarted{1143};
// Cannot read file '%s'
inline constexpr MessageId<1> CannotReadFileStatus{1144};
// Read
inline constexpr MessageId<0> ReadCaption{1145};
// Blank check
inline constexpr MessageId<0> BlankCheck{1146};
// Checking Flash
inline constexpr MessageId<0> CheckingFlash{1147};
// Verify
inline constexpr MessageId<0> VerifyCaption{1148};
// Verifying Eeprom
inline constexpr MessageId<0> VerifyingEepromStatus{1149};
// No board
inline constexpr MessageId<0> NoBoard{1150};
// %d%% completed
inline constexpr MessageId<1> PercentCompleted{1151};
// Program fuse codes:\n0x%02X 0x%02X 0x%02X 0x%02X\n0x%02X 0x%02X 0x%...
inline constexpr MessageId<8> ProgramFuseCodes{1153};
// Warning: fuse bits may not be modified while the lock bits are prog...
inline constexpr MessageId<0> WarningFuseBitsMay{1154};
// Warning: file will overlap exsisting and this operation may lost so...
inline constexpr MessageId<0> WarningFileOverlap{1155};
// Integrity test passed.
inline constexpr MessageId<0> IntegrityTestPassed{1156};
// Integrity test failed.
inline constexpr MessageId<0> IntegrityTestFailed{1157};
// Warning: unrecognized combination of lock bits while reading. Assum...
inline constexpr MessageId<0> UnrecognizedLockBitsRead{1158};
// Lock&Fuse bits verify: OK
inline constexpr MessageId<0> LockFuseBitsVerifyOK{1159};
// Lock&Fuse bits verify: Failed\n
inline constexpr MessageId<0> LockFuseBitsVerifyFailed{1160};
//  - lock mode should be '%s', is '%s'\n
inline constexpr MessageId<2> LockModeShouldBe{1161};
//  - %s should be programmed, is unprogrammed\n
inline constexpr MessageId<1> FuseShouldBeProgrammedIsNot{1162};
//  - %s should be unprogrammed, is programmed\n
inline constexpr MessageId<1> FuseShouldBeUnprogrammedIs{1163};
// Error during polling
inline constexpr MessageId<0> ErrorDuringPolling{1164};
// \nCKSELx: The clock selection fuses settings will allow the device ...
inline constexpr MessageId<0> CkselMayStopClock{1165};
// Select the proper chip first. Programming improper fuse bits may da...
inline constexpr MessageId<0> SelectProperChipFirst{1166};
// Internal error while synchronizing with programmer
inline constexpr MessageId<0> InternalErrorWhileSynchronizing{1168};
// Calibration bytes:\n
inline constexpr MessageId<0> CalibrationBytes{1169};
// Update
inline constexpr MessageId<0> UpdateCaption{1170};
// Updating firmware version
inline constexpr MessageId<0> UpdatingFirmwareVersion{1171};
// No programmer program loaded or program was not loaded correctly.\n...
inline constexpr MessageId<0> NoProgrammerProgramLoaded{1172};
// Connection error: cannot open COM port. Check for other application...
inline constexpr MessageId<0> ConnectionErrorCannotOpen{1173};
// Version conflict. You need to update firmware version.
inline constexpr MessageId<0> VersionConflictNeedUpdate{1174};
// Version successfully updated
inline constexpr MessageId<0> VersionSuccessfullyUpdated{1175};
// Error while version updating
inline constexpr MessageId<0> ErrorWhileVersionUpdating{1176};
// Current firmware version: %c%c%c %c.%c%c\nVersion for updating: %c%...
inline constexpr MessageId<12> CurrentFirmwareVersionVersion{1177};
// NO current programmer firmware version.\nVersion for updating: %c%c...
inline constexpr MessageId<6> NOCurrentProgrammerFirmware{1178};
// Version conflict. Update firmware version with '\Settings\Update fi...
inline constexpr MessageId<0> VersionConflictUpdateFirmware{1179};
// Pausing...
inline constexpr MessageId<0> PausingEllipsis{1180};
// Calibration byte:
inline constexpr MessageId<0> CalibrationByteLabel{1181};
// Calibration bytes:
inline constexpr MessageId<0> CalibrationBytesLabel{1182};
// AT45 memory signature failed. Continue?
inline constexpr MessageId<0> AT45MemorySignatureFailed{1183};
// AT45 memory detected (%s)
inline constexpr MessageId<1> AT45MemoryDetected{1184};
// Erase operation terminated
inline constexpr MessageId<0> EraseOperationTerminated{1185};
// Erase
inline constexpr MessageId<0> EraseCaption{1186};
// AT45 memory not detected
inline constexpr MessageId<0> AT45MemoryNotDetected{1187};
// AT45 memory not detected (signature as %s)
inline constexpr MessageId<1> At45NotDetectedSignature{1188};
// Not programmed
inline constexpr MessageId<0> NotProgrammed{1189};
// AUTOPROGRAM: OK
inline constexpr MessageId<0> AUTOPROGRAMOK{1190};
// AUTOPROGRAM: Error
inline constexpr MessageId<0> AUTOPROGRAMError{1191};
// Save
inline constexpr MessageId<0> SaveCaption{1192};
// Lock/Fuse Bits
inline constexpr MessageId<0> LockFuseBits{1193};
// Lock/Fuse Bits Settings for Auto-Program
inline constexpr MessageId<0> LockFuseBitsSettings{1194};
// Please detach and then attach power to the programmer, then ensure,...
inline constexpr MessageId<0> DetachThenAttachPower{1195};
// Programmer is not ready to update firmware version. Please switch p...
inline constexpr MessageId<0> ProgrammerNotReadyUpdate{1196};
// Programmer has no firmware and should be updated. Use "Update firmw...
inline constexpr MessageId<0> ProgrammerNoFirmwareShould{1197};
// Update firmware version failed.
inline constexpr MessageId<0> UpdateFirmwareVersionFailed{1198};
// Cannot find help file "%s".
inline constexpr MessageId<1> CannotFindHelpFile{1199};
// '%s' is not a valid Intel HEX file; it was loaded as raw binary (%d...
inline constexpr MessageId<2> NotValidIntelHEX{2000};
// '%s' is not a valid Intel HEX file (line %d: %s); it was not loaded
inline constexpr MessageId<3> NotValidIntelHEXFile{2001};
// the line does not start with ':'
inline constexpr MessageId<0> LineDoesNotStart{2002};
// the file ends without an end record
inline constexpr MessageId<0> FileEndsWithoutEnd{2003};
// the line is longer than any record
inline constexpr MessageId<0> LineLongerThanAny{2004};
// a character that is not a hexadecimal digit
inline constexpr MessageId<0> CharacterNotHexadecimalDigit{2005};
// the record is shorter than its byte count says
inline constexpr MessageId<0> RecordShorterThanByte{2006};
// checksum error
inline constexpr MessageId<0> ChecksumError{2007};
// the data reach beyond the 8 MiB address range
inline constexpr MessageId<0> DataReachBeyond8{2008};
// an address record without its value
inline constexpr MessageId<0> AddressRecordWithoutValue{2009};
// Cannot save project file '%s'
inline constexpr MessageId<1> CannotSaveProjectFile{2010};
// Warning: the %s counter address 0x%X lies outside the image (%d byt...
inline constexpr MessageId<3> CounterAddressOutsideImage{2011};
// Autoprogram: ERROR loading the project's image files
inline constexpr MessageId<0> AutoprogramERRORLoadingProject{2012};
// No such file or directory
inline constexpr MessageId<0> NoSuchFileOrDirectory{2013};
// Permission denied
inline constexpr MessageId<0> PermissionDenied{2014};
// Operation not permitted
inline constexpr MessageId<0> OperationNotPermitted{2015};
// Read-only file system
inline constexpr MessageId<0> ReadOnlyFileSystem{2016};
// No space left on device
inline constexpr MessageId<0> NoSpaceLeftOn{2017};
// Is a directory
inline constexpr MessageId<0> IsADirectory{2018};
// Not a directory
inline constexpr MessageId<0> IsNotADirectory{2019};
// Cannot open %s: %s
inline constexpr MessageId<2> CannotOpen{2020};
// You are not a member of the group "%s" that owns the device: run "s...
inline constexpr MessageId<2> NotMemberGroupOwns{2021};
// The port is in use by another program.
inline constexpr MessageId<0> PortInUseBy{2022};
// No device is set for port %d (settings value Ports/COM%d) and no se...
inline constexpr MessageId<2> NoDeviceSetFor{2023};
// This is not a serial device.
inline constexpr MessageId<0> NotSerialDevice{2024};
// The device could not be opened.
inline constexpr MessageId<0> DeviceCouldNotOpened{2025};
// The programmer keeps sending data without a pause; the port may lea...
inline constexpr MessageId<0> ProgrammerKeepsSendingData{2026};
// %s\nVoltage: 3.3 ... 5.0 V\nSerial number: not available
inline constexpr MessageId<1> BoardInfoNoSerialNumber{2027};
// The board simulator is not available in this program.
inline constexpr MessageId<0> BoardSimulatorNotAvailable{2028};
// The device %s does not exist. Is the programmer plugged in?
inline constexpr MessageId<1> DeviceDoesNotExist{2029};
// The port is in use by %s (process %d): close that program or choose...
inline constexpr MessageId<2> PortInUseByProcess{2030};
// You are in the group "%s" that owns the device, but this login sess...
inline constexpr MessageId<1> InGroupOwnsDevice{2031};
// Only its owner "%s" may open the device: a udev rule can give it to...
inline constexpr MessageId<1> OnlyOwnerMayOpen{2032};
// Device or resource busy
inline constexpr MessageId<0> DeviceResourceBusy{2033};
// Input/output error
inline constexpr MessageId<0> InputOutputError{2034};
// No such device
inline constexpr MessageId<0> NoSuchDevice{2035};
// No such device or address
inline constexpr MessageId<0> NoSuchDeviceAddress{2036};
// Resource temporarily unavailable
inline constexpr MessageId<0> ResourceTemporarilyUnavailable{2037};
// Inappropriate ioctl for device
inline constexpr MessageId<0> InappropriateIoctlForDevice{2038};
// Invalid argument
inline constexpr MessageId<0> InvalidArgument{2039};
// Firmware image %s is %lld bytes long instead of 12288; the update w...
inline constexpr MessageId<2> FirmwareImageBytesLong{2040};
// Firmware image %s was not found or cannot be read; the update was n...
inline constexpr MessageId<1> FirmwareImageNotFound{2041};
// Current version: %s\nNew version: %s\n\nUpdate the programmer's fir...
inline constexpr MessageId<2> CurrentVersionNewVersion{2042};
// No firmware image was chosen. This program carries no firmware for ...
inline constexpr MessageId<0> NoFirmwareImageChosen{2043};
// Firmware image: %s (%lld bytes)
inline constexpr MessageId<2> FirmwareImageBytes{2044};
// %s holds at most 115200 bit/s: the line runs at 115200 bit/s instea...
inline constexpr MessageId<2> OpenBoardSpeedCapped{2045};
// %s has no firmware update through this program: its firmware is loa...
inline constexpr MessageId<2> OpenBoardNoFirmwareUpdate{2046};
// Autoprogram: ERROR the %s image '%s' is %d bytes; the %s of %s hold...
inline constexpr MessageId<6> AutoprogramERRORImageBytes{2050};
// Autoprogram: ERROR the %s serial number at 0x%X lies outside the ch...
inline constexpr MessageId<5> AutoprogramERRORSerialNumber{2051};
// Autoprogram: ERROR the chip is locked (signature 00 01 02) and the ...
inline constexpr MessageId<1> AutoprogramERRORChipLocked{2052};
// Autoprogram: EEPROM steps skipped, the EEPROM buffer is empty
inline constexpr MessageId<0> AutoprogramEEPROMStepsSkipped{2060};
// Autoprogram: Flash steps skipped, the Flash buffer is empty
inline constexpr MessageId<0> AutoprogramFlashStepsSkipped{2061};
// (quiet run: answered No)
inline constexpr MessageId<0> QuietRunAnsweredNo{2062};
// (quiet run: answered Cancel)
inline constexpr MessageId<0> QuietRunAnsweredCancel{2063};
// Lock&Fuse bits verify: no verdict - the lock and fuse bits of this ...
inline constexpr MessageId<0> LockFuseBitsVerifyNo{2064};
// Autoprogram: ERROR the %s buffer is empty: nothing was loaded from ...
inline constexpr MessageId<2> AutoprogramERRORBufferEmpty{2065};
// Autoprogram: ERROR the %s buffer is empty: no file is loaded into it
inline constexpr MessageId<1> AutoprogramERRORBufferEmptyNo{2066};
// Device changed to %s to match the chip's signature
inline constexpr MessageId<1> DeviceChangedMatchChip{2067};
// Autoprogram: ERROR wrong chip: signature %02X %02X %02X (%s), the p...
inline constexpr MessageId<5> AutoprogramERRORWrongChip{2068};
// Cannot record the serial number in '%s': %s. The chip is not finish...
inline constexpr MessageId<2> CannotRecordSerialNumber{2069};
// The serial-number file '%s' is held by another program. The chip is...
inline constexpr MessageId<1> SerialNumberFileHeld{2070};
// The serial-number file '%s' is damaged: %s %s is not a number of %d...
inline constexpr MessageId<4> SerialNumberFileDamaged{2071};
// The %s serial number at 0x%X has reached its largest value (see '%s...
inline constexpr MessageId<3> SerialNumberAtLargest{2072};
// Serial number for this chip: %s (%s at 0x%X)
inline constexpr MessageId<3> SerialNumberForChip{2073};
// Cannot write the production log %s: %s
inline constexpr MessageId<2> ProductionLogWriteError{2079};
// Enter an integer between %d and %d.
inline constexpr MessageId<2> EnterIntegerBetween{2080};
// Enter an integer.
inline constexpr MessageId<0> EnterInteger{2081};
// Enter no more than %d characters.
inline constexpr MessageId<1> EnterNoMoreThan{2082};
// Simulated board
inline constexpr MessageId<0> SimulatedBoard{2083};
// Device of port %d
inline constexpr MessageId<1> DevicePort{2084};
// %s (automatic)
inline constexpr MessageId<1> Automatic{2085};
// (no device)
inline constexpr MessageId<0> NoDevice{2086};
// Automatic: serial device no. %d present
inline constexpr MessageId<1> AutomaticSerialDeviceNo{2087};
// Ready to use.
inline constexpr MessageId<0> ReadyToUse{2088};
// A device path, such as /dev/ttyUSB0 or /dev/pts/3
inline constexpr MessageId<0> DevicePathSuchAs{2089};
// Look again
inline constexpr MessageId<0> LookAgain{2090};
// Simulated board (%s)
inline constexpr MessageId<1> SimulatedBoardNamed{2091};
// Cannot save the settings in '%s'.
inline constexpr MessageId<1> CannotSaveSettingsIn{2092};
// The lock and fuse bits set for %s were taken out of the auto-progra...
inline constexpr MessageId<2> LockFuseBitsSet{2093};
// Cannot show the guide '%s': the desktop has no program to open it w...
inline constexpr MessageId<1> CannotShowGuideDesktop{2094};
// zelko-cli: error: %s
inline constexpr MessageId<1> ErrorLine{2100};
// zelko-cli: warning: %s
inline constexpr MessageId<1> WarningLine{2101};
// %lld/%lld bytes
inline constexpr MessageId<2> ProgressBytes{2102};
// [y/N]
inline constexpr MessageId<0> YesNoPrompt{2103};
// yes
inline constexpr MessageId<0> YesWord{2104};
// y
inline constexpr MessageId<0> YesShort{2105};
// (answered yes: --yes)
inline constexpr MessageId<0> AnsweredYes{2106};
// %s: answered no, as nobody can answer here (standard input is not a...
inline constexpr MessageId<1> AnsweredSafely{2107};
// Try 'zelko-cli --help' for more information.
inline constexpr MessageId<0> SeeHelp{2110};
// Try 'zelko-cli help %s' for its usage.
inline constexpr MessageId<1> SeeCommandHelp{2111};
// unknown option '%s'
inline constexpr MessageId<1> UnknownOption{2112};
// unknown option '%s'; did you mean '%s'?
inline constexpr MessageId<2> UnknownOptionNear{2113};
// option '%s' needs a value
inline constexpr MessageId<1> OptionNeedsValue{2114};
// option '%s' takes no value
inline constexpr MessageId<1> OptionTakesNoValue{2115};
// '%s' is not a speed: give 19200, 115200, 230400, 460800 or 921600 (...
inline constexpr MessageId<1> BadSpeed{2116};
// '%s' is not a language: give en or ru
inline constexpr MessageId<1> BadLanguage{2117};
// '%s' is not a list of ports: give numbers, device paths or sim name...
inline constexpr MessageId<1> BadPortValue{2118};
// unknown command '%s'
inline constexpr MessageId<1> UnknownCommand{2119};
// unknown command '%s'; did you mean '%s'?
inline constexpr MessageId<2> UnknownCommandNear{2120};
// too many arguments for %s
inline constexpr MessageId<1> TooManyArguments{2121};
// %s takes no arguments
inline constexpr MessageId<1> TakesNoArguments{2122};
// unknown device '%s' (see 'zelko-cli devices')
inline constexpr MessageId<1> UnknownDevice{2123};
// unknown device '%s'; did you mean: %s?
inline constexpr MessageId<2> UnknownDeviceNear{2124};
// the name '%s' fits several devices: %s; give one of them
inline constexpr MessageId<2> AmbiguousDevice{2125};
// no programmer port: give --port (a number of 'zelko-cli ports', a d...
inline constexpr MessageId<0> NoPort{2126};
// port number %s is out of range: ports are numbered 1 to %d
inline constexpr MessageId<2> PortNumberRange{2127};
// this command works with one board: give one --port (several ports a...
inline constexpr MessageId<0> OnePortOnly{2128};
// wrong arguments for %s
inline constexpr MessageId<1> BadArguments{2129};
// port %d
inline constexpr MessageId<1> PortNumber{2130};
// port %d (%s)
inline constexpr MessageId<2> PortNumberDevice{2131};
// Device: %s (from the chip's signature %s)
inline constexpr MessageId<2> DeviceFromSignature{2132};
// %s: the chip is locked (signature 00 01 02) and cannot tell which d...
inline constexpr MessageId<1> LockedChipUnknown{2133};
// %s: the chip answers the signature %s, which is no device of the ta...
inline constexpr MessageId<2> UnknownSignature{2134};
// %s: the chip is locked (signature 00 01 02), so it cannot be checke...
inline constexpr MessageId<2> ChipLocked{2135};
// %s: the chip's signature %s (%s) is not that of %s (%s).
inline constexpr MessageId<5> WrongChip{2136};
// Going on (--force).
inline constexpr MessageId<0> GoingOnForced{2137};
// Nothing was written; --force goes on anyway.
inline constexpr MessageId<0> ForceToOverride{2138};
// autoprogram takes the device and the job from its project file: giv...
inline constexpr MessageId<0> AutoProgramTakesProject{2139};
// Usage: zelko-cli [OPTIONS] COMMAND [ARGUMENTS]\n       zelko-cli he...
inline constexpr MessageId<0> HelpHeader{2140};
// Results and status lines go to standard output, errors and warnings...
inline constexpr MessageId<0> HelpFooter{2141};
//   help [COMMAND]         show this text, or the usage of a command
inline constexpr MessageId<0> SummaryHelp{2142};
// Usage: zelko-cli help [COMMAND]\n\nShows the list of options and co...
inline constexpr MessageId<0> HelpHelp{2143};
//   devices                list the supported devices
inline constexpr MessageId<0> SummaryDevices{2144};
// Usage: zelko-cli devices\n\nLists the supported devices, one tab-se...
inline constexpr MessageId<0> HelpDevices{2145};
//   ports                  list the serial ports and who may use them
inline constexpr MessageId<0> SummaryPorts{2146};
// Usage: zelko-cli ports\n\nLists the serial devices present with the...
inline constexpr MessageId<0> HelpPorts{2147};
//   signature              read the chip's signature
inline constexpr MessageId<0> SummarySignature{2148};
// Usage: zelko-cli [--device NAME] signature\n\nReads the chip's sign...
inline constexpr MessageId<0> HelpSignature{2149};
//   calibration            read the chip's oscillator calibration bytes
inline constexpr MessageId<0> SummaryCalibration{2150};
// Usage: zelko-cli [--device NAME] calibration\n\nReads the chip's os...
inline constexpr MessageId<0> HelpCalibration{2151};
//   info                   show the programmer board's name and seria...
inline constexpr MessageId<0> SummaryInfo{2152};
// Usage: zelko-cli info\n\nShows the programmer board's name and seri...
inline constexpr MessageId<0> HelpInfo{2153};
//   erase                  erase the chip
inline constexpr MessageId<0> SummaryErase{2154};
// Usage: zelko-cli [--device NAME] [--force] erase\n\nChecks that the...
inline constexpr MessageId<0> HelpErase{2155};
//   blank                  check that the chip's Flash is erased
inline constexpr MessageId<0> SummaryBlank{2156};
// Usage: zelko-cli [--device NAME] blank\n\nChecks that the chip's Fl...
inline constexpr MessageId<0> HelpBlank{2157};
//   program flash|eeprom FILE  write an image into the chip, then verify
inline constexpr MessageId<0> SummaryProgram{2158};
// Usage: zelko-cli [--device NAME] [-D] [-V] [--force] program flash|...
inline constexpr MessageId<0> HelpProgram{2159};
//   read flash|eeprom FILE|-   read the chip's memory into a file
inline constexpr MessageId<0> SummaryRead{2160};
// Usage: zelko-cli [--device NAME] [--hex|--bin] read flash|eeprom FI...
inline constexpr MessageId<0> HelpRead{2161};
//   verify flash|eeprom FILE   compare the chip's memory with an image
inline constexpr MessageId<0> SummaryVerify{2162};
// Usage: zelko-cli [--device NAME] verify flash|eeprom FILE\n\nCompar...
inline constexpr MessageId<0> HelpVerify{2163};
//   fuses read|program|verify [STATE...]  lock and fuse bits
inline constexpr MessageId<0> SummaryFuses{2164};
// Usage: zelko-cli [--device NAME] fuses read\n       zelko-cli [--de...
inline constexpr MessageId<0> HelpFuses{2165};
//   autoprogram JOB        run a project's auto-program job, on sever...
inline constexpr MessageId<0> SummaryAutoProgram{2166};
// Usage: zelko-cli [--port P[,P...]] [--log FILE] [--quiet] autoprogr...
inline constexpr MessageId<0> HelpAutoProgram{2167};
//   image info|convert     inspect or convert an image file
inline constexpr MessageId<0> SummaryImage{2168};
// Usage: zelko-cli image info FILE [--eeprom]\n       zelko-cli image...
inline constexpr MessageId<0> HelpImage{2169};
//   update-firmware IMAGE  load new firmware into the programmer board
inline constexpr MessageId<0> SummaryUpdateFirmware{2170};
// Usage: zelko-cli [--yes] update-firmware [IMAGE]\n\nLoads a firmwar...
inline constexpr MessageId<0> HelpUpdateFirmware{2171};
// --log is for autoprogram: it records each chip of an auto-program run
inline constexpr MessageId<0> LogOnlyAutoProgram{2172};
// %s: the chip is locked (signature 00 01 02): what it answers is not...
inline constexpr MessageId<1> ChipLockedNoRead{2173};
// %d s left
inline constexpr MessageId<1> SecondsLeft{2174};
// %s is a directory; give a file name
inline constexpr MessageId<1> OutputIsDirectory{2175};
// cannot write %s: the folder %s does not exist
inline constexpr MessageId<2> OutputNoDirectory{2176};
// cannot write %s: no permission to write in %s
inline constexpr MessageId<2> OutputNotWritable{2177};
// %s has no EEPROM
inline constexpr MessageId<1> NoEeprom{2178};
//  (the board did not answer)
inline constexpr MessageId<0> BoardDidNotAnswer{2179};
// cannot write to standard output
inline constexpr MessageId<0> CannotWriteOutput{2180};
// Port  Device
inline constexpr MessageId<0> PortsHeader{2181};
// No serial devices are present, and the settings name no ports (sect...
inline constexpr MessageId<0> PortsNone{2182};
// ready
inline constexpr MessageId<0> PortAccessOk{2183};
// cannot read %s: %s
inline constexpr MessageId<2> CannotReadInput{2184};
// (settings value Ports/%s)
inline constexpr MessageId<1> PortSettingsValue{2187};
// Give the number or the device to --port.
inline constexpr MessageId<0> PortsFootnote{2188};
// %s has no calibration bytes
inline constexpr MessageId<1> NoCalibrationBytes{2189};
// , serial number %s
inline constexpr MessageId<1> PortUsbSerial{2190};
// %s: switch the programmer off and on now; waiting up to %d s for it...
inline constexpr MessageId<2> PowerCycleRequest{2191};
// Waiting for the bootloader
inline constexpr MessageId<0> WaitingForBootloader{2192};
// %s: the programmer's bootloader did not answer within %d s; the upd...
inline constexpr MessageId<2> BootloaderNotFound{2193};
// Waiting for the bootloader cancelled; the update was not started.
inline constexpr MessageId<0> BootloaderWaitCancelled{2194};
// %s: Flash differs from %s in %d bytes; the first:
inline constexpr MessageId<3> VerifyMismatchFlash{2195};
// %s: EEPROM differs from %s in %d bytes; the first:
inline constexpr MessageId<3> VerifyMismatchEeprom{2196};
//   0x%05X: expected 0x%02X, chip 0x%02X
inline constexpr MessageId<3> VerifyMismatchLine{2197};
//   ... and %d more
inline constexpr MessageId<1> VerifyMismatchMore{2198};
//  (the board answered, but not as expected)
inline constexpr MessageId<0> BoardAnsweredOtherwise{2199};
// '%s' is not a STATE: give NAME=1 or NAME=0 (1 = programmed), lock=M...
inline constexpr MessageId<1> BadFuseState{2200};
// '%s': a byte is 0x00 to 0xFF
inline constexpr MessageId<1> BadFuseByte{2201};
// %s takes lock modes 0 to %d
inline constexpr MessageId<2> BadLockMode{2202};
// %s has no %s fuse byte
inline constexpr MessageId<2> NoSuchFuseByte{2203};
// '%s': a bit is 1 (programmed) or 0
inline constexpr MessageId<1> BadFuseBit{2204};
// %s has no bit named '%s' (see 'zelko-cli fuses read')
inline constexpr MessageId<2> NoSuchFuseBit{2205};
// lock mode %d
inline constexpr MessageId<1> LockModeShort{2206};
// Lock mode: %d (%s)
inline constexpr MessageId<2> LockModeLine{2207};
// programmed
inline constexpr MessageId<0> Programmed{2208};
// unprogrammed
inline constexpr MessageId<0> Unprogrammed{2209};
// Lock byte
inline constexpr MessageId<0> LockByteName{2210};
// Low fuse byte
inline constexpr MessageId<0> LowByteName{2211};
// High fuse byte
inline constexpr MessageId<0> HighByteName{2212};
// Extended fuse byte
inline constexpr MessageId<0> ExtByteName{2213};
// %s has no lock or fuse bits
inline constexpr MessageId<1> NoFuses{2214};
// %s: the lock and fuse bits of this device cannot be read back
inline constexpr MessageId<1> FusesNotReadable{2215};
// %s: the chip's lock and fuse bits cannot be read, so the bits not n...
inline constexpr MessageId<1> FusesNeedProject{2216};
// Lock/fuse bits of %s unchanged: %s
inline constexpr MessageId<2> FusesUnchanged{2217};
// Lock/fuse bits of %s programmed and read back: %s
inline constexpr MessageId<2> FusesProgrammed{2218};
// Lock/fuse bits of %s programmed (this device cannot read them back)...
inline constexpr MessageId<2> FusesProgrammedUnread{2219};
// %s: the lock and fuse bits read back differ from those programmed: %s
inline constexpr MessageId<2> FusesReadBackDiffers{2220};
// Nothing was written; --unsafe-fuses writes them anyway.
inline constexpr MessageId<0> UnsafeFusesToProgram{2221};
// %s: these changes can lock a serial programmer out of the chip: %s.
inline constexpr MessageId<2> FusesRisky{2222};
// %s: OK, %s (%.1f s)
inline constexpr MessageId<3> GangBoardOk{2230};
// %s: FAILED, %s (%.1f s)
inline constexpr MessageId<3> GangBoardFailed{2231};
// All %d boards succeeded.
inline constexpr MessageId<1> GangAllOk{2232};
// %d of %d boards failed.
inline constexpr MessageId<2> GangSomeFailed{2233};
// %s holds %d bytes, more than the %d bytes of the %s of %s: the chip...
inline constexpr MessageId<5> ImageLongerThanChip{2234};
// %s holds no data: nothing was written or compared
inline constexpr MessageId<1> ImageEmpty{2235};
// cannot write %s: %s
inline constexpr MessageId<2> CannotWriteFile{2236};
// -U %s: unknown memory '%s' (flash, eeprom, lfuse, hfuse, efuse, loc...
inline constexpr MessageId<2> JobUnknownMemory{2240};
// -U %s: unknown operation '%s' (r read, w write, v verify)
inline constexpr MessageId<2> JobUnknownOperation{2241};
// -U %s: unknown file format '%s' (a, i, r, m, h, d, o, b)
inline constexpr MessageId<2> JobUnknownFormat{2242};
// -U %s: format '%s' is not supported: convert the file to Intel HEX ...
inline constexpr MessageId<2> JobFormatUnsupported{2243};
// -U %s: format '%s' only writes values that were read (use it with r)
inline constexpr MessageId<2> JobFormatReadOnly{2244};
// -U %s: immediate values (m) can only be written or verified
inline constexpr MessageId<1> JobImmediateNotRead{2245};
// -U %s: '%s' is not a byte value (0..255, 0x.. hexadecimal, 0.. octa...
inline constexpr MessageId<2> JobBadValue{2246};
// -U %s: %s takes one byte, not %d
inline constexpr MessageId<3> JobOneByte{2247};
// -U %s: the %s can only be read or verified
inline constexpr MessageId<2> JobReadOnlyMemory{2248};
// -U %s: no file named
inline constexpr MessageId<1> JobNoFile{2249};
// -%c %s is accepted for avrdude's sake and ignored: %s
inline constexpr MessageId<3> JobSwitchIgnored{2250};
// the programmer is always the ZI1 board on --port
inline constexpr MessageId<0> JobProgrammerIgnored{2251};
// the board sets the chip's SPI clock from the device and the project
inline constexpr MessageId<0> JobBitClockIgnored{2252};
// -U %s: no values given
inline constexpr MessageId<1> JobNoValues{2253};
// %s: %d%% (%lld of %lld bytes)
inline constexpr MessageId<4> ProgressLineBytes{2254};
// %s: %d%%
inline constexpr MessageId<2> ProgressLine{2255};
// Dry run: the chip, the images and the lock and fuse bits check out;...
inline constexpr MessageId<0> DryRunOk{2256};
// put in the next chip
inline constexpr MessageId<0> StationPutInChip{2270};
// take the chip out
inline constexpr MessageId<0> StationTakeChipOut{2271};
// chip %d
inline constexpr MessageId<1> StationChip{2272};
// no board: %s (trying again)
inline constexpr MessageId<1> StationNoBoard{2273};
// %d done, %d failed
inline constexpr MessageId<2> StationCounts{2274};
// Station stopped after %s: %d chips programmed, %d failed (%.0f good...
inline constexpr MessageId<4> StationSummary{2275};
// %s received: the station stops once the chips in the sockets are do...
inline constexpr MessageId<1> StationStopping{2276};
// --loop runs autoprogram chip after chip, without --dry-run; --count...
inline constexpr MessageId<0> StationOptions{2277};
// --count: '%s' is not a number of chips (1 or more)
inline constexpr MessageId<1> StationBadCount{2278};
// Nothing was erased or written; --unsafe-fuses writes them anyway.
inline constexpr MessageId<0> UnsafeFusesToRun{2280};
// %s: %s.
inline constexpr MessageId<2> FusesGuardWarning{2281};
// Writing them anyway (--unsafe-fuses).
inline constexpr MessageId<0> FusesWrittenAnyway{2282};
// --port names one board twice: %s and %s are both %s (several simula...
inline constexpr MessageId<3> SamePortTwice{2290};
// '%s' is avrdude's part %s (signature %02X %02X %02X), which is not ...
inline constexpr MessageId<5> UnsupportedPart{2291};
// Nothing was written: an auto-program run never writes another chip,...
inline constexpr MessageId<0> AutoProgramNeverForced{2295};
// The serial-number file '%s' is damaged (%s), and there is no copy '...
inline constexpr MessageId<3> CounterDamagedNoCopy{2300};
// The serial-number file '%s' is damaged (%s), and so is its copy '%s...
inline constexpr MessageId<4> CounterDamagedCopyDamaged{2301};
// The serial-number file '%s' is damaged (%s): the numbers go on from...
inline constexpr MessageId<3> CounterDamagedCopyUsed{2302};
// The serial-number file '%s' is missing: the numbers go on from its ...
inline constexpr MessageId<2> CounterMissingCopyUsed{2303};
// The serial-number file '%s' is missing, and its copy '%s' is damage...
inline constexpr MessageId<3> CounterMissingCopyDamaged{2304};
// Cannot keep a copy of the serial numbers in '%s': %s
inline constexpr MessageId<2> CounterCopyNotKept{2305};
// it is empty
inline constexpr MessageId<0> CounterReasonEmpty{2306};
// line %d is not a serial-number record
inline constexpr MessageId<1> CounterReasonBadLine{2307};
// its check value does not match its numbers
inline constexpr MessageId<0> CounterReasonCheck{2308};
// it holds no serial number
inline constexpr MessageId<0> CounterReasonNoRecord{2309};
// it is too large
inline constexpr MessageId<0> CounterReasonTooLarge{2310};
// not a regular file
inline constexpr MessageId<0> NotRegularFile{2311};
// %s programmed up to 0x%04X of 0x%04X; the chip is not usable as it is.
inline constexpr MessageId<3> ProgrammedUpTo{2312};
// %s received: stopping after the current block, as with Cancel. A se...
inline constexpr MessageId<1> StopSignalReceived{2313};
// Autoprogram: cancelled by %s; the chip is not finished.
inline constexpr MessageId<1> AutoProgramStopped{2314};
// %s: low-latency mode on (latency timer %d ms)
inline constexpr MessageId<2> LowLatencyOnTimer{2315};
// %s: low-latency mode on
inline constexpr MessageId<1> LowLatencyOn{2316};
// %s: the driver did not take low-latency mode (%s; latency timer %d ...
inline constexpr MessageId<3> LowLatencyRefused{2317};
// The %s serial number at 0x%X holds %s, which is no number in the pr...
inline constexpr MessageId<3> CounterFieldNotANumber{2318};
// Blank check: Flash is not empty (0x%X holds 0x%02X)
inline constexpr MessageId<2> FlashNotBlankAt{2319};
// Blank check: EEPROM is not empty (0x%X holds 0x%02X)
inline constexpr MessageId<2> EepromNotBlankAt{2320};
// Blank check: EEPROM is blank
inline constexpr MessageId<0> EepromBlank{2321};
// Error checking EEPROM
inline constexpr MessageId<0> ErrorCheckingEeprom{2322};
// Checking EEPROM
inline constexpr MessageId<0> CheckingEeprom{2323};
// it is a named pipe (FIFO), not a file
inline constexpr MessageId<0> IsFifo{2380};
// it is a socket, not a file
inline constexpr MessageId<0> IsSocket{2381};
// it is a device, not a file
inline constexpr MessageId<0> IsDevice{2382};
// it is not a regular file
inline constexpr MessageId<0> IsSpecial{2383};
// it is a named pipe (FIFO) that nobody reads
inline constexpr MessageId<0> FifoWithoutReader{2384};
// Cannot read file '%s': %s
inline constexpr MessageId<2> CannotReadBecause{2385};
// Error reading project file '%s': %s
inline constexpr MessageId<2> ProjectUnreadable{2386};
// %s could not be written (%s); the run's verdict: %s
inline constexpr MessageId<3> QuietLogFailed{2387};
// The settings file %s cannot be read (%s): the defaults are used, an...
inline constexpr MessageId<2> SettingsUnusable{2388};
// it holds UTF-16 text; save it as UTF-8
inline constexpr MessageId<0> Utf16Text{2389};
// it is not a text file
inline constexpr MessageId<0> NotText{2390};
// Port %d has no device: the settings file %s, which says which devic...
inline constexpr MessageId<3> PortMapUnreadable{2391};
// %s unprogrammed switches serial programming off: no serial programm...
inline constexpr MessageId<1> SpienOff{2400};
// %s programmed turns the reset pin into a debugWIRE line: no serial ...
inline constexpr MessageId<1> DwenOn{2401};
// %s programmed turns the reset pin into an I/O pin: no serial progra...
inline constexpr MessageId<1> RstdisblOn{2402};
// lock mode %d (%s) stops reading and verifying the chip; only a chip...
inline constexpr MessageId<2> LockStopsReading{2404};
// %s should be programmed on %s
inline constexpr MessageId<2> ShouldBeProgrammed{2405};
// %s should be unprogrammed on %s
inline constexpr MessageId<2> ShouldBeUnprogrammed{2406};
// Fuses written: %s
inline constexpr MessageId<1> FusesWritten{2410};
// lock mode %d
inline constexpr MessageId<1> LockMode{2411};
// no clock-select fuses
inline constexpr MessageId<0> ClockNoClockFuses{2600};
// an external clock on XTAL1
inline constexpr MessageId<0> ClockExternalOnXtal1{2601};
// an external clock on CLKI
inline constexpr MessageId<0> ClockExternalOnClki{2602};
// the internal RC oscillator, 1 MHz
inline constexpr MessageId<0> ClockRc1MHz{2603};
// the internal RC oscillator, 2 MHz
inline constexpr MessageId<0> ClockRc2MHz{2604};
// the internal RC oscillator, 4 MHz
inline constexpr MessageId<0> ClockRc4MHz{2605};
// the internal RC oscillator, 8 MHz
inline constexpr MessageId<0> ClockRc8MHz{2606};
// the internal RC oscillator, 4.8 MHz
inline constexpr MessageId<0> ClockRc4_8MHz{2607};
// the internal RC oscillator, 9.6 MHz
inline constexpr MessageId<0> ClockRc9_6MHz{2608};
// the calibrated internal RC oscillator
inline constexpr MessageId<0> ClockRcCalibrated{2609};
// the internal RC oscillator in ATtiny15 compatibility mode, 1.6 MHz ...
inline constexpr MessageId<0> ClockRcTiny15Mode{2610};
// the internal 128 kHz oscillator
inline constexpr MessageId<0> ClockInternal128kHz{2611};
// the internal 32 kHz ultra-low-power oscillator
inline constexpr MessageId<0> ClockInternalUlp32kHz{2612};
// an external RC oscillator, up to 0.9 MHz
inline constexpr MessageId<0> ClockExternalRcTo0_9MHz{2613};
// an external RC oscillator, 0.9–3 MHz
inline constexpr MessageId<0> ClockExternalRc0_9To3MHz{2614};
// an external RC oscillator, 3–8 MHz
inline constexpr MessageId<0> ClockExternalRc3To8MHz{2615};
// an external RC oscillator, 8–12 MHz
inline constexpr MessageId<0> ClockExternalRc8To12MHz{2616};
// a low-frequency crystal, 32.768 kHz
inline constexpr MessageId<0> ClockLowFrequencyCrystal{2617};
// a low-frequency crystal, 32.768 kHz (a reserved combination on ATme...
inline constexpr MessageId<0> ClockLowFrequencyCrystalU4Only{2618};
// a ceramic resonator, 0.4–0.9 MHz
inline constexpr MessageId<0> ClockCeramic0_4To0_9MHz{2619};
// a crystal or ceramic resonator, 0.9–3 MHz
inline constexpr MessageId<0> ClockCrystal0_9To3MHz{2620};
// a crystal or ceramic resonator, 3–8 MHz
inline constexpr MessageId<0> ClockCrystal3To8MHz{2621};
// a crystal or ceramic resonator, 8–16 MHz
inline constexpr MessageId<0> ClockCrystal8To16MHz{2622};
// a crystal or ceramic resonator, 8 MHz and above
inline constexpr MessageId<0> ClockCrystalFrom8MHz{2623};
// a crystal or ceramic resonator, 1–16 MHz (CKOPT programmed)
inline constexpr MessageId<0> ClockCrystal1To16MHzCkopt{2624};
// a crystal on the full-swing oscillator, 0.4–20 MHz
inline constexpr MessageId<0> ClockFullSwing0_4To20MHz{2625};
// a crystal on the full-swing oscillator, 0.4–16 MHz
inline constexpr MessageId<0> ClockFullSwing0_4To16MHz{2626};
// the PLL, 16 MHz, fed by the internal RC oscillator
inline constexpr MessageId<0> ClockPllFromRc{2627};
// the PLL, 16 MHz, fed by a crystal on XTAL1/XTAL2
inline constexpr MessageId<0> ClockPllFromCrystal{2628};
// the PLL, 16 MHz, fed by an external clock on XTAL1
inline constexpr MessageId<0> ClockPllFromExternalClock{2629};
// a crystal or ceramic resonator on XTAL1/XTAL2, also feeding the PLL
inline constexpr MessageId<0> ClockCrystalFeedingPll{2630};
// the radio transceiver's 16 MHz crystal
inline constexpr MessageId<0> ClockTransceiverCrystal{2631};
// a reserved combination
inline constexpr MessageId<0> ClockReserved{2632};
// , divided by 8 at start-up (CKDIV8)
inline constexpr MessageId<0> ClockDividedBy8{2633};
// Clock: %s — %s
inline constexpr MessageId<2> ClockLine{2640};
// %s selects %s: without one the chip stops answering
inline constexpr MessageId<2> ClockStopsWithoutSource{2641};
// %s is a reserved combination: the chip may stop answering
inline constexpr MessageId<1> ClockReservedWarning{2642};
// Clock: %s
inline constexpr MessageId<1> ClockLineNoFuses{2643};
// Nothing was erased or written.
inline constexpr MessageId<0> FuseGuardStoppedRun{2760};

}  // namespace zelko::msg
