/*
 * Picks the sheet's opening corner and clamps a window's corner into a work area; neither function
 * keeps state.
 */
#include "ui/sheet/sheet_placement.h"

#include <algorithm>

QPoint SheetPlacement(QPoint remembered, QSize sheet, QSize screen, QSize fullScreenWork) {
  if (remembered.x() >= 0 && remembered.y() >= 0 && remembered.x() + sheet.width() < fullScreenWork.width() &&
      remembered.y() + sheet.height() < fullScreenWork.height()) {
    return remembered;
  }
  // Adding 4 before clearing the low three bits rounds to the nearest multiple of 8: a screen 1024
  // wide and a sheet 500 wide give 262+4=266, then 264.
  const int x = ((screen.width() - sheet.width()) / 2 + 4) & ~7;
  const int y = (screen.height() - sheet.height()) / 2;
  return {x, y};
}

QPoint InsideWorkArea(QPoint topLeft, QSize size, const QRect& work) {
  const int x = std::max(work.left(), std::min(topLeft.x(), work.right() + 1 - size.width()));
  const int y = std::max(work.top(), std::min(topLeft.y(), work.bottom() + 1 - size.height()));
  return {x, y};
}
