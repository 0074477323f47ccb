// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/FileDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>

namespace zelko::gui {

FileDialogSpec FileDialogFor(FileRequest what, bool eeprom)
{
    const QString hex = QStringLiteral("HEX Files (*.hex)");
    const QString eep = QStringLiteral("EEP Files (*.eep)");
    const QString bin = QStringLiteral("BIN Files (*.bin)");
    const QString all = QStringLiteral("All Files (*)");
    switch (what) {
    case FileRequest::OpenImage:
        if (eeprom)
            return {QStringLiteral("Open"), {eep, hex, bin, all}, QStringLiteral("eep"), false};
        return {QStringLiteral("Open"), {hex, bin, all}, QStringLiteral("hex"), false};
    case FileRequest::SaveImage:
        if (eeprom)
            return {QStringLiteral("Save As"), {eep, hex, bin, all}, QStringLiteral("eep"), true};
        return {QStringLiteral("Save As"), {hex, eep, bin, all}, QStringLiteral("hex"), true};
    case FileRequest::OpenProject:
        // The default extension is the one the project filters list first, so a
        // name typed without one is found again by the same dialog.
        return {QStringLiteral("Open"),
                {QStringLiteral("ZELKO Projects (*.zk2)"),
                 QStringLiteral("ZELKO Projects (*.zelko)")},
                QStringLiteral("zk2"),
                false};
    case FileRequest::SaveProject:
        return {QStringLiteral("Save As"),
                {QStringLiteral("ZELKO Projects (*.zk2)"),
                 QStringLiteral("ZELKO Projects (*.zelko)")},
                QStringLiteral("zk2"),
                true};
    case FileRequest::FirmwareImage:
        return {QStringLiteral("Open"), {bin, all}, QStringLiteral("bin"), false};
    }
    return {};
}

QString SuffixOfFilter(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const std::string& initial)
{
    QFileDialog dialog(parent, spec.title);
    dialog.setNameFilters(spec.filters);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without extension takes the one of the chosen filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        const QString suffix = SuffixOfFilter(f);
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });
    dialog.selectFile(QString::fromStdString(initial));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace zelko::gui
