#pragma once

#include "labels/labeldatabase.h"
#include "labels/labelsheet.h"
#include "plateswindow/sheetnumbers.h"

#include <QDialog>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableView;
class QWidget;
class SheetDrawing;
class SheetListModel;
class SheetSearchFilter;

// Chooses the label sheet: from the label database, searched by brand,
// code and description words as rv61-plates --list-labels searches it, or
// by its numbers. A small drawing shows the chosen sheet's labels on its
// paper; a sheet that cannot be drawn says why and cannot be chosen.
class SheetChooser : public QDialog
{
    Q_OBJECT

public:
    SheetChooser(std::shared_ptr<const LabelDatabase> database, const QString &current,
                 QWidget *parent = nullptr);

    // As --labels takes it: a code of the database or the numbers.
    QString chosenName() const { return m_name; }
    const std::optional<LabelSheet> &chosenSheet() const { return m_sheet; }
    QString error() const { return m_error; }

    // The sheet --labels name stands for, as rv61-plates finds it: by its
    // numbers without the database, else in it.
    static std::optional<LabelSheet> sheetNamed(const LabelDatabase &database, const QString &name,
                                                QString &error);

private:
    QWidget *databasePart();
    QWidget *numbersPart();
    QWidget *chosenPart();
    QDoubleSpinBox *millimetreBox(const QString &name, double least, double most);
    void bindEvents();
    void startWith(const QString &current);
    void showNumbers(const SheetNumbers &numbers);
    SheetNumbers numbersShown() const;
    void chooseFromDatabase();
    void chooseByNumbers();
    void showChoice();

    std::shared_ptr<const LabelDatabase> m_database;
    SheetListModel *m_sheets;
    SheetSearchFilter *m_found;
    QString m_name;
    std::optional<LabelSheet> m_sheet;
    QString m_error;

    QRadioButton *m_fromDatabase = nullptr;
    QRadioButton *m_byNumbers = nullptr;
    QWidget *m_databasePart = nullptr;
    QWidget *m_numbersPart = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_foundCount = nullptr;
    QSpinBox *m_columns = nullptr;
    QSpinBox *m_rows = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QComboBox *m_paper = nullptr;
    QCheckBox *m_centred = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QCheckBox *m_touching = nullptr;
    QDoubleSpinBox *m_pitchX = nullptr;
    QDoubleSpinBox *m_pitchY = nullptr;
    SheetDrawing *m_drawing = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_errorLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
