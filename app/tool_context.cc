#include "app/tool_context.h"

#include "app/settings_reader.h"
#include "platform/util/paths.h"

namespace tessel {

ToolContext::ToolContext(Application& app, Operator& op) {
  parts_.into = app.IntoDbMgr().GetDb();
  parts_.from = app.FromDbMgr().GetDb();
  parts_.intoPracticeSettings = &app.IntoDbMgr().Settings();
  parts_.fromPracticeSettings = &app.FromDbMgr().Settings();
  parts_.intoPracticeSettingsPath = app.IntoDbMgr().SettingsPath();
  parts_.op = &op;
  ctx_ = std::make_unique<MergeContext>(parts_);
  MergeContext& ctx = *ctx_;
  ctx.WorkDir = app.WorkDir();
  ctx.IniPath = JoinPath(ctx.WorkDir, "TESSEL.ini");
  ctx.HoldSiteWrites = true;  // reading the settings writes no practice settings
  // What cannot be read stays at its default; the command says what it lacks.
  (void)ReadSettings(ctx, app.DbDirectory());
}

}  // namespace tessel
