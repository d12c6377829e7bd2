#include "rebuild/rebuild_action.hpp"

#include <exception>
#include <memory>
#include <string>

#include "app/varnholt.hpp"
#include "gui/file_dialog.hpp"
#include "platform/console.hpp"
#include "rebuild/pbp_filter.hpp"
#include "rebuild/rebuild_pipeline.hpp"

void RebuildAction::onClick(const gui::ClickEvent&) {
  // Nothing may unwind into the toolkit's event loop; a failure ends the press.
  try {
    gui::FileDialog dialog;
    dialog.setFileFilter(std::make_unique<PBPFilter>());
    // A cancelled or shut dialog ends the press, whatever is still selected.
    if (dialog.showOpenDialog(*window.fixButton) != gui::DialogOutcome::approved) return;
    const std::optional<std::u16string> chosen = dialog.selectedFile();
    if (!chosen) return;
    rebuildPackage(*chosen, [this] { return window.applicationNameField->getText(); });
  } catch (const std::exception& failure) {
    platform::writeErrorLine(std::string("Rebuild stopped: ") + failure.what());
  } catch (...) {
    platform::writeErrorLine("Rebuild stopped by an unknown failure");
  }
}
