#pragma once
// TForm2, the colour-change setup window. Its controls are the table's only store.
#include <QDialog>
#include <QList>
#include <QPalette>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "colorchange/color_change.h"
#include "colorchange/table_survey.h"
#include "image/operation.h"

class QCheckBox;
class QLineEdit;
class QListWidgetItem;

namespace Ui {
class TForm2;
}

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // The panel reads the picture and the region a change would take now from the main window's document.
    explicit TForm2(const qav::Document& document, QWidget* parent = nullptr);
    ~TForm2() override;

    // The table as the controls hold it now, texts in CP932; and the reverse.
    qav::ColorChangeTable table() const;
    void setTable(const qav::ColorChangeTable& table);

    void FormShow();
    void Button2Click();  // &SAVE
    void Button3Click();  // &LOAD

    // The side panel ("More >>"): the preview, the counts per row, the picture's colours and the
    // tolerance. Closed, the window is the table alone.
    bool moreOpen() const { return moreOpen_; }
    void setMoreOpen(bool open);
    void MoreButtonClick();
    int tolerance() const;  // 0 .. 255, for every change
    void setTolerance(int tolerance);

    // While the preview is on: the rule that the view shows over the region (its targets as the
    // picture stores them); null when off. previewChanged() says when either changes.
    std::shared_ptr<const qav::ColorChangeRule> previewRule() const { return previewRule_; }
    qav::OperationRegion previewRegion() const { return previewRegion_; }
    // Ends the preview and the counting of colours: the picture is about to change.
    void endPreview();

signals:
    void previewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Lines (1 to 32) whose text a table set by setTable could not show exactly; their bytes are
    // kept as they were read until the field is edited.
    QList<int> inexactLines() const;

private:
    std::unique_ptr<Ui::TForm2> ui;
    QLineEdit* sourceEdit(int row) const;  // nullptr for row 16
    QLineEdit* targetEdit(int row) const;
    // The bytes a field stands for: exactly those it was given, unless the person has edited it since.
    std::string bytesOf(std::size_t field) const;
    void setBytesOf(std::size_t field, const std::string& bytes);
    void markSkippedRow(QLineEdit* edit, bool isSource);

    std::array<QLineEdit*, 32> edits_{};  // Edit1 .. Edit32, in the order of the file's lines
    struct GivenText {
        QString shown;      // the field's text right after it was set
        std::string bytes;  // what it was set from
    };
    std::array<GivenText, 32> given_{};
    QPalette normalPalette_;
    std::array<QCheckBox*, 16> CheckBoxes{};  // filled each time the window is shown, in row order

    // The panel's figures follow every edit, tick and tolerance change, gathered by a short timer.
    void tableEdited();
    void updatePanel();
    void countColours();
    void stopCountingColours();
    void showColours(const std::vector<qav::ColourCount>& colours);
    void pickColour(QListWidgetItem* item);
    void setPreviewRule(std::shared_ptr<const qav::ColorChangeRule> rule);

    const qav::Document& document_;
    bool moreOpen_ = false;
    QTimer panelTimer_;
    std::shared_ptr<const qav::ColorChangeRule> previewRule_;
    qav::OperationRegion previewRegion_;
    std::thread colourCounter_;  // reads the picture, which does not change while it runs (endPreview)
    std::atomic<bool> stopColourCounter_ = false;
    unsigned colourCount_ = 0;  // which counting the list waits for
};
