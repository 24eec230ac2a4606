/*
 * Cuts image strips into equal pictures kept as pixmaps, and hands them out by index, either as
 * pixmaps or as icons. Icons are built on first request, each with a greyed disabled form, and
 * cached by index, so repeated requests for one picture share one icon.
 */
#include "ui/controls/image_list.h"

#include <QImage>

namespace {
// The light grey a disabled picture is drawn half-way towards.
constexpr int kDisabledLight = 0xE0;
}  // namespace

int CImageList::AddStrip(const QImage& strip, unsigned maskColour) {
  if (strip.isNull() || m_width <= 0 || m_height <= 0 || strip.width() < m_width || strip.height() < m_height) {
    return -1;
  }
  QImage image = strip.convertToFormat(QImage::Format_ARGB32);
  // Tested on the strip, not on `image`: the conversion to ARGB32 always gives `image` an alpha
  // channel.
  if (!strip.hasAlphaChannel()) {
    const QRgb mask = qRgb((maskColour >> 16) & 0xFF, (maskColour >> 8) & 0xFF, maskColour & 0xFF);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Only the RGB bits are compared; a matching pixel becomes fully transparent (all zero).
        if ((row[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) row[x] = 0;
      }
    }
  }
  const int first = GetImageCount();
  // Columns left over that are narrower than a picture are dropped, and only the top m_height rows
  // are taken: a 50-pixel strip with m_width 16 gives 3 pictures, and its last 2 columns are lost.
  for (int x = 0; x + m_width <= image.width(); x += m_width) {
    m_images.push_back(QPixmap::fromImage(image.copy(x, 0, m_width, m_height)));
  }
  return first;
}

QPixmap CImageList::GetImage(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  return m_images[static_cast<size_t>(index)];
}

QIcon CImageList::GetIcon(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  // AddStrip never grows m_icons, so the cache catches up here; the new slots are null icons,
  // which means not built yet.
  if (m_icons.size() < m_images.size()) m_icons.resize(m_images.size());
  QIcon& icon = m_icons[static_cast<size_t>(index)];
  if (!icon.isNull()) return icon;
  const QPixmap& normal = m_images[static_cast<size_t>(index)];
  if (normal.isNull()) return {};
  icon = QIcon(normal);
  // Greyed, as a disabled control is: the picture's brightness only, half-way to a light grey, so
  // that no colour says the button can be used.
  QImage disabled = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < disabled.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(disabled.scanLine(y));
    for (int x = 0; x < disabled.width(); ++x) {
      // Black (grey 0) becomes (224 + 0) / 2 = 112 and white becomes (224 + 255) / 2 = 239, so
      // every picture keeps to a narrow light range; alpha is kept.
      const int grey = (kDisabledLight + qGray(row[x])) / 2;
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
    }
  }
  icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
  return icon;
}

CImageList CImageList::Extract(int index) const {
  CImageList one(m_width, m_height);
  if (index >= 0 && index < GetImageCount()) one.m_images.push_back(m_images[static_cast<size_t>(index)]);
  return one;
}
