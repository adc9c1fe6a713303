#pragma once
// A font of the printed page: the title's (PrnFont) and the text block's (EditFont).
#include <QString>

struct PrintFont {  // PrnFont and EditFont
    QString name = QStringLiteral("Arial");
    int size = 12;  // points
    int color = 0;  // colour value 0x00BBGGRR, stored as a signed integer
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool operator==(const PrintFont&) const = default;
};
