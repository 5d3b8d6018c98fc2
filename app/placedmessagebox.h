#pragma once

#include <QMessageBox>

// A message box with one text and an OK button whose frame has its outer
// corner at a given screen position.
class PlacedMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    PlacedMessageBox(const QString &text, QPoint topLeft, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPoint m_topLeft;
};
