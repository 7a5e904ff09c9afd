// The animation of a file: its stacks in file order (the evaluator blends
// their layers through ufbx by blend mode and weight, every key
// interpolation), the take infos of its "Takes" with their "LocalTime", and
// the document's "ActiveAnimStackName"; and the timeline, "TimeSpanStart" and
// "TimeSpanStop" of the global settings. Times are the kit's ticks: as
// written when the file counts in them, else converted.
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <string>

namespace fbxscene {

struct ImportContext;

// The stacks, takes and active stack name into the context's scene. False,
// with the message in error, when they do not fit the budget.
bool readAnimation(ImportContext& context, std::string& error);

// The timeline of the file's global settings.
KTimeSpan readTimeline(const ufbx_scene& file);

}  // namespace fbxscene
