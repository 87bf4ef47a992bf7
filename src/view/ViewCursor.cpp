#include "view/ViewCursor.h"

#include "view/LayerView.h"

namespace quill {

std::string_view cursorName(ViewCursor cursor)
{
    switch (cursor) {
    case ViewCursor::Cross:
        return "CROSS";
    case ViewCursor::Move:
        return "MOVE";
    case ViewCursor::SizeFDiag:
        return "SIZE_FDIAG";
    case ViewCursor::SizeBDiag:
        return "SIZE_BDIAG";
    case ViewCursor::SizeHor:
        return "SIZE_HOR";
    case ViewCursor::SizeVer:
        return "SIZE_VER";
    case ViewCursor::Hand:
        return "HAND";
    }
    return "CROSS";
}

// The base cursor is the control's own cursor, so setting it also shows it.
void LayerView::setBaseCursor(ViewCursor cursor)
{
    baseCursor_ = cursor;
    showViewCursor(cursor);
}

void LayerView::setTempCursor(ViewCursor cursor)
{
    showViewCursor(cursor);
}

void LayerView::restoreCursor()
{
    showViewCursor(baseCursor_);
}

void LayerView::showViewCursor(ViewCursor cursor)
{
    if (cursor == shownCursor_)
        return;
    shownCursor_ = cursor;
    showCursor(cursor);
}

} // namespace quill
