#include "ui/recordings/player_walk.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <vector>

#include "ui/recordings/recording_table_model.h"

void WalkSelectedRows(const QItemSelectionModel& selection, const PlayerWalk& walk) {
  const QAbstractItemModel* list = selection.model();
  if (!list) return;
  auto rowId = [list](int row) { return RecordingIdOf(list->index(row, 0)); };
  auto rowOf = [list, &rowId](uint64_t id) {
    for (int row = 0; row < list->rowCount(); ++row)
      if (rowId(row) == id) return row;
    return -1;
  };
  auto shownIds = [list, &rowId] {
    std::vector<uint64_t> ids;
    ids.reserve(static_cast<size_t>(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row) ids.push_back(rowId(row));
    return ids;
  };
  // Where a recording that has left the list stood: the row now shown after it, which took its
  // place (the row count when none is left below it).
  auto placeLeftBy = [&rowOf, list](const std::vector<uint64_t>& before, uint64_t id) {
    auto after = std::find(before.begin(), before.end(), id);
    if (after != before.end()) ++after;
    for (; after != before.end(); ++after) {
      if (const int row = rowOf(*after); row >= 0) return row;
    }
    return list->rowCount();
  };
  std::vector<int> selected;
  for (const QModelIndex& index : selection.selectedRows()) selected.push_back(index.row());
  if (selected.empty()) return;
  std::sort(selected.begin(), selected.end());
  std::vector<uint64_t> selectedIds;
  for (int row : selected) selectedIds.push_back(rowId(row));
  // Rows are found again by identity: a delete rebuilds the list under the walk.
  auto wasSelected = [&selectedIds](uint64_t id) {
    return std::find(selectedIds.begin(), selectedIds.end(), id) != selectedIds.end();
  };
  bool restricted = selected.size() > 1;
  bool first = true;
  int n = selected.front();
  int step = 1;
  while (n >= 0 && n < list->rowCount()) {
    const uint64_t id = rowId(n);
    const std::vector<uint64_t> before = shownIds();
    const std::optional<int> result = walk.play(id);
    // Delete and play next plays the row that takes this one's place, or this one again when the
    // delete was refused.
    bool again = false;
    if (!result) {
      if (walk.passOverDownwards) step = 1;
    } else {
      switch (*result) {
        case kListStillRecording:
          // The one row the user chose is still being recorded: nothing plays, and no other
          // message is played in its stead.
          if (first && !restricted) return;
          if (walk.passOverDownwards) step = 1;
          break;
        case kListPlayerPrevious:
          step = -1;
          break;
        case kListPlayerNext:
          step = 1;
          break;
        case kListPlayerDelete:
          walk.remove(id);
          return;
        case kListPlayerDeleteAndNext:
          walk.remove(id);
          again = true;
          step = 1;
          break;
        case kListPlayerError:
        case kListPlayerNothingToPlay:
          restricted = true;
          step = 1;
          break;
        default:
          return;
      }
    }
    first = false;
    // The list may have changed under the player (a recording arrived above, or one went): the
    // walk steps from where this recording stands now, not from the row number it had.
    if (const int now = rowOf(id); now >= 0) {
      n = again ? now - 1 : now;
    } else {
      const int place = placeLeftBy(before, id);
      n = step > 0 ? place - 1 : place;
    }
    n += step;
    while (restricted && n >= 0 && n < list->rowCount() && !wasSelected(rowId(n))) n += step;
  }
}
