#include "print/kept_document.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QPainter>
#include <QPdfWriter>

#include "image/error.h"
#include "platform/text_codec.h"

KeptDocument::KeptDocument(const PageFormat& format, const std::string& cacheRoot)
    : folder_(cacheRoot), file_(fromNativePath(folder_.file("document.pdf"))) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) checkWrites();
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setTitle(QStringLiteral("Qav Print"));
    writer_->setCreator(QStringLiteral("QavPrint"));
    writer_->setResolution(format.dotsPerInch);
    writer_->setPageLayout(format.layout);
    painter_ = std::make_unique<QPainter>();
}

KeptDocument::~KeptDocument() {
    if (painter_ && painter_->isActive()) painter_->end();
}

void KeptDocument::fail(const QString& reason) const {
    throw qav::Error("The print document could not be written to " + toNativePath(file_.fileName()) + ": " +
                     reason.toStdString() + ".");
}

void KeptDocument::checkWrites() const {
    if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
}

void KeptDocument::addPage(const std::function<void(QPainter&, QSize)>& draw) {
    if (finished_) throw qav::Error("The print document is already finished.");
    if (pages_ == 0) {
        if (!painter_->begin(writer_.get())) checkWrites();
    } else {
        writer_->newPage();
    }
    draw(*painter_, QSize(writer_->width(), writer_->height()));
    file_.flush();
    checkWrites();
    ++pages_;
}

QString KeptDocument::finish() {
    if (finished_) return file_.fileName();
    if (painter_->isActive()) painter_->end();
    file_.flush();
    checkWrites();
    if (::fsync(file_.handle()) != 0) fail(QString::fromLocal8Bit(std::strerror(errno)));
    file_.close();
    checkWrites();
    finished_ = true;
    return file_.fileName();
}
