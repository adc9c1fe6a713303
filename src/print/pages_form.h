#pragma once
// The kept pages of the open print document, as small pictures rendered from the pages themselves,
// "page n of N" under each; a selected page can be removed before Print End.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class PagesForm;
}

class PagesForm : public QDialog {
    Q_OBJECT
public:
    explicit PagesForm(QWidget* parent = nullptr);
    ~PagesForm() override;

    // Where the pages come from, and how one is removed (n from 1; throws qav::Error).
    struct Source {
        std::function<std::vector<std::string>()> pages;
        std::function<void(int)> remove;
    };
    void setSource(Source source) { source_ = std::move(source); }

    void FormShow();  // fills the list from the kept pages
    void RemovePageButtonClick();

private:
    std::unique_ptr<Ui::PagesForm> ui;
    Source source_;
};
