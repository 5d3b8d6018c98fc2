#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// The read-only list of queued bookplate lines. It keeps the lines it was
// given, so that an empty line counts as a line: an empty QPlainTextEdit
// still reports one block, and appending to an empty document adds none.
class BookplateList : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit BookplateList(QWidget *parent = nullptr);

    void appendLine(const QString &line);
    void clearLines();
    qsizetype lineCount() const { return m_lines.size(); }
    QString line(qsizetype index) const { return m_lines.at(index); }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};
