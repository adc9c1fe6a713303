#pragma once
// TForm3, the print layout window: where the picture, the title and the text block go on the page,
// with a preview of the whole printable page. It also holds the print state, PageCount.
#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/document.h"
#include "platform/print_font.h"
#include "print/layout.h"
#include "print/page_painter.h"

class PagesForm;
class TForm6;
class UpDown;

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // The preview shows the picture of the main window's document.
    explicit TForm3(const qav::Document& document, QWidget* parent = nullptr);
    ~TForm3() override;

    // The text block's window, whose text the preview shows with the layout.
    void setTextWindow(TForm6* textWindow) { textWindow_ = textWindow; }
    // The kept pages of the open print document, shown by "Pages…": their files, and how one is
    // removed (n from 1).
    void setKeptPages(std::function<std::vector<std::string>()> pages, std::function<void(int)> remove);
    PagesForm* pagesWindow() const { return pagesForm_; }

    // UpDown1..UpDown7 (n = 1..7), bound to Edit1, Edit2, Edit3, Edit5, Edit6, Edit7, Edit8.
    int upDownPosition(int n) const;
    void setUpDownPosition(int n, int position);
    // The seven together, UpDown1 first, as the settings file keeps them.
    std::array<int, 7> upDownPositions() const;
    void setUpDownPositions(const std::array<int, 7>& positions);
    QString titleText() const;  // Edit4
    void setTitleText(const QString& text);
    const PrintFont& prnFont() const { return PrnFont; }  // PrnFont, the title font
    void setPrnFont(const PrintFont& font) { PrnFont = font; }

    // The print state: 0 when no document is open (Label24).
    int pageCount() const;
    void setPageCount(int pages);
    // PaperWidth, PaperHeight and PrinterDpi, written by the print job before each layout.
    void setPrinterFigures(int paperWidth, int paperHeight, int printerDpi);
    bool pageContinue() const;

    // The layout as its controls hold it, and the words and fonts of the page.
    qav::print::LayoutTexts layoutTexts() const;
    PageTexts pageTexts() const;
    qav::print::FontSizes fontSizes() const;
    const QImage& previewBitmap() const { return bitmap_; }
    std::int64_t previewLongSide() const { return longSide_; }

    void UpdatePreview();
    void FormShow();       // called by the print job as it shows the window
    void Button3Click();   // FitWidth
    void Button4Click();   // FitHeight
    void Button5Click();   // font
    void Button6Click();   // Center
    void Button7Click();   // middle
    void Button8Click();   // Left
    void Button9Click();   // Top
    void Button10Click();  // Right
    void Button11Click();  // Bottom
    void Button12Click();  // TextEdit
    void PagesButtonClick();
    void RadioButtonClick(int step);
    void Image1MouseDown(int x, int y);
    void Image1MouseUp(int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui;
    UpDown* upDown(int n) const;
    int pictureSide(bool width) const;
    void fit(bool width);  // FitWidth or FitHeight

    PrintFont PrnFont;
    const qav::Document& document_;
    TForm6* textWindow_ = nullptr;
    PagesForm* pagesForm_ = nullptr;
    std::function<std::vector<std::string>()> keptPages_;
    QImage bitmap_;              // the preview's 200 × 200 drawing
    std::int64_t longSide_ = 1;  // L of the last refresh
    QPoint DragStart;
};
