#pragma once
// The one routine that draws a page, on the layout window's preview and on the printer alike.
#include <QSize>
#include <QString>
#include <QStringList>

#include "image/picture.h"
#include "platform/print_font.h"
#include "print/layout.h"

class QPainter;
class QFont;

// The words of a page and their fonts; where they go is in the page layout.
struct PageTexts {
    QString title;
    QStringList lines;
    PrintFont titleFont, textFont;
};

// A font at a height in the pixels of the surface it is drawn on (negative: without internal leading).
QFont fontAtHeight(const PrintFont& font, int height);

// Draws page onto a surface of the given size in the painter's device pixels; nothing beyond it.
void drawPage(QPainter& painter, QSize surface, const qav::print::PageLayout& page, const qav::Picture& picture,
              const PageTexts& texts);
