#include "shell/build_inputs.h"

#include "menus/extra_menu.h"

namespace velmo {

BuildRequest BuildRequestFor(Session& session) {
  BuildRequest request;
  request.selection = &session.selection.SelectedList;
  request.SelectedBytes = session.selection.SelectedBytes;
  request.SelectionSize = session.selection.SelectionSize;
  request.PersonalFilesSize = PersonalFilesSize(ExtraIniPath(session.ctx));
  request.DirectExtraction = session.config.direct_extraction;
  request.EfiEnabled = session.config.marks.MenuUSBEFI;
  request.SecureBoot = session.config.marks.MenuUsbEfiSB;
  request.PersistenceOn = session.config.marks.MenuUSBPersistenceOn;
  request.UseOldGrub = session.config.marks.MenuUSBuseoldgrub;
  return request;
}

BuildSetup BuildSetupFor(Session& session, TargetVolume* volume) {
  CatalogueLists& lists = session.lists;
  BuildSetup setup;
  setup.volume = volume;
  setup.antivirus = &lists.antivirus;
  setup.utility = &lists.utility;
  setup.linux = &lists.linux;
  setup.windows = &lists.windows;
  setup.extra = &lists.extra;
  setup.derivates = &lists.derivates;
  return setup;
}

}  // namespace velmo
