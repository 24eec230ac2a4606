/*
 * Builds the widgets of a recordings page and lays them into it: six toolbar buttons with pictures
 * from the shared toolbar image list, a tree view over the given rows, and a hidden label for the
 * signed-out state. The view gets its column widths and delegates from `columns`, where entry i
 * sets view column i. All widgets are parented to the page, so the page owns them. The returned
 * RecordingListControls only points at them, and the caller connects their signals.
 */
#include "ui/recordings/recording_list_layout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/settings.h"
#include "ui/art/app_image_lists.h"
#include "ui/controls/button_ssl.h"
#include "ui/recordings/centred_image_delegate.h"
#include "ui/recordings/recording_cell_delegate.h"

namespace {

// The toolbar list's pictures.
constexpr int kImagePlay = 0, kImageDelete = 6, kImageFolder = 8, kImageCall = 9, kImageChat = 11, kImageAnalysis = 13;

// Each button takes a fixed size policy so the toolbar layout never stretches it.
CButtonSSL* MakeButton(QWidget& page, const char* name, int image) {
  auto* button = new CButtonSSL(&page);
  button->setObjectName(QString::fromLatin1(name));
  // The picture's size, or wider with a caption (screen-reader mode), which is never cut.
  button->setMinimumSize(36, 34);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without the global image lists the button is created with no picture.
  if (g_pImageLists) button->SetImageList(g_pImageLists->m_toolbarList, image);
  return button;
}

}  // namespace

RecordingListControls BuildRecordingListControls(QWidget& page, QAbstractItemModel& rows,
                                                 const std::vector<RecordingColumnLayout>& columns) {
  RecordingListControls controls{};
  controls.play = MakeButton(page, "play", kImagePlay);
  controls.call = MakeButton(page, "call", kImageCall);
  controls.chat = MakeButton(page, "chat", kImageChat);
  controls.remove = MakeButton(page, "delete", kImageDelete);
  controls.folder = MakeButton(page, "openFolder", kImageFolder);
  controls.analysis = MakeButton(page, "analysis", kImageAnalysis);
  // The folder button is always created and added to the toolbar, so controls.folder is never
  // null; the setting only decides whether it shows.
  controls.folder->setVisible(g_ShowOpenFolderButton.Get() != 0);

  QTreeView* list = controls.list = new QTreeView(&page);
  list->setObjectName(QStringLiteral("recordings"));
  list->setModel(&rows);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With CustomContextMenu the view emits customContextMenuRequested instead of showing a menu of
  // its own, and the page connects that signal.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // The page sorts on a header click, by its own rule (ui/recordings/recording_sort_proxy.h).
  list->setSortingEnabled(false);
  // Sections stay clickable and show the indicator even with sorting disabled, so the page can
  // handle sectionClicked and place the indicator itself.
  list->header()->setSectionsClickable(true);
  list->header()->setSortIndicatorShown(true);
  list->header()->setStretchLastSection(false);
  // The header would otherwise widen a column narrower than its font's widest letter (the new
  // mark's, at a larger font).
  int narrowest = list->header()->minimumSectionSize();
  // The minimum becomes the smallest of the header's own minimum and every column width. For
  // example, with a minimum of 20 and widths 80 and 16, it becomes 16. With no columns the
  // header's minimum stays.
  for (const RecordingColumnLayout& column : columns) narrowest = std::min(narrowest, column.width);
  list->header()->setMinimumSectionSize(narrowest);
  // Grid lines, and the whole text as a tip where a cell cuts it.
  list->setItemDelegate(new CRecordingCellDelegate(list));
  // One delegate instance, owned by the list, serves every image-only column.
  auto* imageOnly = new CCentredImageDelegate(list);
  for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
    list->setColumnWidth(column, columns[static_cast<size_t>(column)].width);
    if (columns[static_cast<size_t>(column)].imageOnly) list->setItemDelegateForColumn(column, imageOnly);
  }

  controls.noUser = new QLabel(&page);
  controls.noUser->setObjectName(QStringLiteral("noUser"));
  controls.noUser->setAlignment(Qt::AlignCenter);
  controls.noUser->setFrameShape(QFrame::StyledPanel);
  controls.noUser->hide();

  auto* toolbar = new QHBoxLayout;
  for (CButtonSSL* button : {controls.play, controls.call, controls.chat, controls.remove, controls.folder, controls.analysis}) {
    toolbar->addWidget(button);
  }
  // The stretch after the buttons keeps them packed at the left.
  toolbar->addStretch(1);
  auto* layout = new QVBoxLayout(&page);
  layout->addLayout(toolbar);
  // The list and the label both stretch to fill the page, and RebuildList shows only one of them
  // at a time.
  layout->addWidget(list, 1);
  layout->addWidget(controls.noUser, 1);
  return controls;
}
