/*
 * Copies the session's selection figures and settings marks into a BuildRequest, points a
 * BuildSetup at the session's lists, and runs stick recovery in a scratch folder that lives only
 * for the call.
 */
#include "shell/build_inputs.h"

#include "app/context.h"
#include "builder/stick/stick_journal.h"
#include "builder/stick/target_volume.h"
#include "menus/extra_menu.h"
#include "platform/scratch_folder.h"

namespace velmo {

BuildRequest BuildRequestFor(Session& session) {
  BuildRequest request;
  // A pointer into the session, not a copy: the session must outlive the request.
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

Recovery RecoverStickOf(Session& session, TargetVolume& volume) {
  // The folder is removed on return, so recovery's use of it ends within this call.
  ScratchFolder scratch("recover");
  if (!scratch.ok()) return {RecoveryKind::Failed, "no scratch folder can be made in the system's temporary folder"};
  WindowLock lock;
  // RecoverStick calls this to write the menus, rebuilt from the session's lists as they are at
  // that moment.
  Recovery recovery = RecoverStick(volume, scratch.path(), [&] {
    return UpdateMenuCommand(session.ctx, BuildSetupFor(session, &volume), session.config.marks.MenuUSBEFI, lock);
  });
  // Nothing to recover returns unlogged; a failure goes to the critical log, anything else to the
  // ordinary log.
  if (recovery.kind == RecoveryKind::Nothing) return recovery;
  if (recovery.kind == RecoveryKind::Failed)
    session.ctx.log.WriteCriticalLog(recovery.message);
  else
    session.ctx.log.WriteLog(recovery.message);
  return recovery;
}

}  // namespace velmo
