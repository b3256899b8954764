#include "ui/app/root_services.h"

#include <utility>

namespace tovren::ui {

namespace {
RootServices& installed_services() {
  static RootServices services;
  return services;
}
}  // namespace

void install_root_services(RootServices services) { installed_services() = std::move(services); }
const RootServices& root_services() { return installed_services(); }

}  // namespace tovren::ui
