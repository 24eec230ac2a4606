// Where the property sheet opens: at the position it had when it was last closed in this run, when
// that position is known and the sheet fits the full-screen work area there; otherwise centred on
// the screen, its left edge rounded down to a multiple of 8.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

QPoint SheetPlacement(QPoint remembered, QSize sheet, QSize screen, QSize fullScreenWork);

// The top-left corner nearest to `topLeft` that keeps a window of `size` (its frame included)
// inside the work area: the screen less the strips panels reserve. A window larger than the work
// area keeps its title bar in it (its top-left corner at the work area's).
QPoint InsideWorkArea(QPoint topLeft, QSize size, const QRect& work);
