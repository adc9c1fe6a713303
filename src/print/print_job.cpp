#include "print/print_job.h"

#include <QPainter>

#include "platform/platform.h"

namespace {
qav::print::FontSpec toSpec(const PrintFont& f) {
    return {f.name.toStdString(), f.size, f.color, f.bold, f.italic, f.underline, f.strikeOut};
}
PrintFont fromSpec(const qav::print::FontSpec& s) {
    PrintFont f;
    f.name = QString::fromStdString(s.name);
    f.size = s.points;
    f.color = s.colour;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    f.strikeOut = s.strikeOut;
    return f;
}
}  // namespace

PrintJob::PrintJob() = default;
PrintJob::~PrintJob() = default;

bool PrintJob::begin(QWidget* parent) {
    if (!platform().printer().beginDocument(parent)) return false;
    document_ = std::make_unique<qav::print::RecordedDocument>();
    return true;
}

void PrintJob::addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture) {
    qav::print::RecordedPage page;
    page.layout = layout;
    page.title = texts.title.toStdString();
    for (const QString& line : texts.lines) page.lines.push_back(line.toStdString());
    page.titleFont = toSpec(texts.titleFont);
    page.textFont = toSpec(texts.textFont);
    document_->addPage(page, picture);
}

void PrintJob::end() {
    if (!document_) return;
    const qav::print::RecordedDocument& document = *document_;
    // One page's picture is read back at a time, while that page is drawn.
    platform().printer().printDocument(QStringLiteral("Qav Print"), document.pageCount(),
                                       [&](QPainter& painter, QSize surface, int index) {
                                           qav::Picture picture;
                                           qav::print::RecordedPage page = document.page(index, picture);
                                           PageTexts texts;
                                           texts.title = QString::fromStdString(page.title);
                                           for (const std::string& line : page.lines)
                                               texts.lines << QString::fromStdString(line);
                                           texts.titleFont = fromSpec(page.titleFont);
                                           texts.textFont = fromSpec(page.textFont);
                                           drawPage(painter, surface, page.layout, picture, texts);
                                       });
    document_.reset();
}

void PrintJob::cancel() { document_.reset(); }
