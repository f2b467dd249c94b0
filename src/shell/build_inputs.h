#pragma once
// What a build or a menu update takes from the running session: the selection, the
// settings that shape the build, and the catalogue lists. The window and velmo-cli both
// start their builds from here.

#include "builder/media/build_commands.h"
#include "builder/media/build_media.h"
#include "shell/session.h"

namespace velmo {

// The request of a build of the session's selection; the target fields (volume, combo
// text, ISO file, sectors) are the caller's to fill.
BuildRequest BuildRequestFor(Session& session);

// The catalogue lists of the session for a build or a menu update onto `volume`
// (nullptr for an ISO build).
BuildSetup BuildSetupFor(Session& session, TargetVolume* volume);

// Puts a stick that a build left half-written in order (RecoverStick), writing its menus
// from the session's catalogue when the build had committed; the message goes to the
// log (and is the caller's to show).
struct Recovery;
Recovery RecoverStickOf(Session& session, TargetVolume& volume);

}  // namespace velmo
