/*
 * Changes the shown text and the stored lines together.
 */
#include "app/bookplatelist.h"

#include <QTextCursor>

BookplateList::BookplateList(QWidget *parent) : QPlainTextEdit(parent) {}

void BookplateList::appendLine(const QString &line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The first line fills the block an empty document already has.
    if (!m_lines.isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    m_lines.append(line);
}

void BookplateList::clearLines()
{
    clear();
    m_lines.clear();
}
