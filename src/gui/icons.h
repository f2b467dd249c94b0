#pragma once
// VELMO's own pictures, drawn in code: the small icons of the lists (IconList, indexed
// as the rows use them), the pictures of the side buttons and of the small buttons.

#include <QIcon>
#include <QPixmap>

namespace velmo::gui {

// IconList: 1 no image, 2 download link, 3 installed, 4 home page, 5 no link, 6 image.
// Other indices give an empty icon.
QIcon ListIcon(int index);

enum class Picture {
  // Side buttons.
  Antivirus,
  Utility,
  Linux,
  Windows,
  Extra,
  Download,
  Report,
  // Small buttons.
  Refresh,
  IsoFolder,
  RunDownloads,
  TestIso,
  TestUsb,
  Burn,
  Web,
  Exit,
  SearchUsb,
  CreateUsb,
  CreateIso,
  ReadSettings,
  Search,
  SearchBurner,
  // The program.
  Program,
};

QPixmap DrawPicture(Picture picture, int size);

}  // namespace velmo::gui
