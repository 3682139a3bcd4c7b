// The file dialog Qt draws itself (where the system has none of its own) with dates and sizes in
// the program's Japanese forms rather than the system locale's.
#pragma once

class QFileDialog;

namespace pitamaru::look {

// Puts a view over the dialog's list that writes the size and date columns in QLocale()'s forms
// ("2024/03/05 14:07"); a dialog the system draws keeps its own.
void use_japanese_columns(QFileDialog& dialog);

}  // namespace pitamaru::look
