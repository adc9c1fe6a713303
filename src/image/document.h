#pragma once
// The picture being worked on and what belongs to it: its undo copy, the file it was asked from, the
// current pointer tool, the box marked with it and the zoom the box was marked at. The main window
// owns one; its view, the other windows (which only read it) and the long commands reach the picture
// through it.
//
// Spelling: WorkingImage, UndoImage, StoreUndo, CurrentFileName, ToolMode, BoxX1, BoxY1, BoxX2, BoxY2
// and DispPercent are the names the program's description fixes, and keep their capitals; every other
// name here (Undo, changed, the setters, page, pageCount, the kTool constants ...) is the program's own.
#include <array>
#include <string>

#include "image/picture.h"

namespace qav {

constexpr int kToolSpuit = 0, kToolHand = 1, kToolBox = 2;

class Document {
public:
    // The picture on show. It stays the same object for the document's whole life (commands assign
    // to it), so a view may keep a reference to it.
    Picture& WorkingImage() { return working_; }
    const Picture& WorkingImage() const { return working_; }

    // The copy taken before the last change: one level only, empty at start.
    Picture& UndoImage() { return undo_; }
    const Picture& UndoImage() const { return undo_; }
    void StoreUndo() {
        undo_ = working_;
        markChanged();
    }
    // The undo copy becomes the picture again and stays, so a second Undo gives the same picture.
    void Undo() { working_ = undo_; }

    // Whether the picture may differ from the file it was opened from or last saved to: every command
    // that takes the undo copy marks it (an Undo back to that state too counts as a change).
    bool changed() const { return changed_; }
    void markChanged() { changed_ = true; }
    void markSaved() { changed_ = false; }

    // The full path of the file last asked to be opened, whether or not it could be read.
    const std::string& CurrentFileName() const { return fileName_; }
    void setCurrentFileName(std::string path);
    // The picture read from the current file (its page, from 0, of pageCount) becomes the working picture.
    void setOpenedPicture(Picture picture, int page = 0, int pageCount = 1);
    // The page of the current file on show, from 0, and how many the file has; 0 of 1 until it is read.
    int page() const { return page_; }
    int pageCount() const { return pageCount_; }

    // kToolSpuit, kToolHand or kToolBox.
    int ToolMode() const { return toolMode_; }
    void setToolMode(int toolMode) { toolMode_ = toolMode; }

    // The box corners in display coordinates, as marked: the second corner may lie left of or above
    // the first.
    int BoxX1() const { return box_[0]; }
    int BoxY1() const { return box_[1]; }
    int BoxX2() const { return box_[2]; }
    int BoxY2() const { return box_[3]; }
    // Both corners at one point (where a box is started, or 0,0 for no box).
    void startBox(int x, int y) { box_ = {x, y, x, y}; }
    void setBoxEnd(int x, int y);
    // Corner values by number, in the order BoxX1, BoxY1, BoxX2, BoxY2.
    void setBoxCorner(int index, int value);

    // The display zoom in percent, which the box corners are measured at; 0 until the main window
    // first shows.
    int DispPercent() const { return dispPercent_; }
    void setDispPercent(int percent) { dispPercent_ = percent; }

private:
    Picture working_, undo_;
    std::string fileName_;
    bool changed_ = false;
    int page_ = 0, pageCount_ = 1;
    int toolMode_ = kToolSpuit;
    std::array<int, 4> box_{};
    int dispPercent_ = 0;
};

}  // namespace qav
