/*
 * Returns the resource name of each ViewCursor value; a value outside the listed ones falls back
 * to the base cursor's name.
 */
#include "view/ViewCursor.h"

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

} // namespace quill
