// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs of the buffer and project commands: titles,
// filters and default extensions.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "core/app/UserInterface.h"

class QWidget;

namespace zelko::gui {

struct FileDialogSpec {
    QString title;
    QStringList filters;    // Qt's "Description (*.ext)" form, the first one selected
    QString defaultSuffix;  // added to a name typed without extension
    bool save = false;      // a save dialog (it asks before overwriting)
};

FileDialogSpec FileDialogFor(FileRequest what, bool eeprom);

// The extension a filter stands for ("hex" for "HEX Files (*.hex)"); empty for
// "All Files (*)".
QString SuffixOfFilter(const QString& filter);

// Runs the dialog with the initial name; nullopt when cancelled.
std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const std::string& initial);

}  // namespace zelko::gui
