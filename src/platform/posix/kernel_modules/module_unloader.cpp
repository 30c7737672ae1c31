#include "platform/posix/kernel_modules/module_unloader.h"

#include <libkmod.h>

#include <cerrno>
#include <string>

namespace marvesk::platform::posix {
namespace {

// Runs body with the module's libkmod object; NotLoaded-like answers when it cannot be made.
template <typename Body>
auto WithModule(std::string_view name, Body body) -> decltype(body(nullptr)) {
  const char* const noConfig[] = {nullptr};
  kmod_ctx* context = kmod_new(nullptr, noConfig);
  if (context == nullptr) return body(nullptr);
  kmod_module* module = nullptr;
  if (kmod_module_new_from_name(context, std::string(name).c_str(), &module) < 0) module = nullptr;
  auto result = body(module);
  if (module != nullptr) kmod_module_unref(module);
  kmod_unref(context);
  return result;
}

ModuleUse UseOfModule(kmod_module* module) {
  if (module == nullptr) return ModuleUse::NotLoaded;
  const int state = kmod_module_get_initstate(module);
  if (state < 0) return ModuleUse::NotLoaded;
  if (state == KMOD_MODULE_BUILTIN) return ModuleUse::BuiltIn;
  // Without the module index a built-in driver looks like one coming in: never ours to remove.
  if (state != KMOD_MODULE_LIVE) return ModuleUse::InUse;
  if (kmod_module_get_refcnt(module) != 0) return ModuleUse::InUse;
  kmod_list* holders = kmod_module_get_holders(module);
  const bool held = holders != nullptr;
  kmod_module_unref_list(holders);
  return held ? ModuleUse::InUse : ModuleUse::Unused;
}

}  // namespace

ModuleUse KmodModuleUnloader::UseOf(std::string_view module) { return WithModule(module, UseOfModule); }

UnloadOutcome KmodModuleUnloader::Unload(std::string_view name) {
  return WithModule(name, [](kmod_module* module) {
    switch (UseOfModule(module)) {
      case ModuleUse::NotLoaded: return UnloadOutcome::NotLoaded;
      case ModuleUse::BuiltIn: return UnloadOutcome::BuiltIn;
      case ModuleUse::InUse: return UnloadOutcome::InUse;
      case ModuleUse::Unused: break;
    }
    const int removed = kmod_module_remove_module(module, KMOD_REMOVE_NOLOG);
    if (removed == 0) return UnloadOutcome::Unloaded;
    if (removed == -ENOENT) return UnloadOutcome::NotLoaded;
    // A device came between the look and the removal.
    if (removed == -EBUSY || removed == -EAGAIN || removed == -EWOULDBLOCK) return UnloadOutcome::InUse;
    return UnloadOutcome::Failed;
  });
}

void KmodDriverLoader::LoadFor(std::string_view modalias) {
  // The configuration as it is now, read afresh: the lock's own lines may have just gone.
  kmod_ctx* context = kmod_new(nullptr, nullptr);
  if (context == nullptr) return;
  kmod_load_resources(context);
  kmod_list* modules = nullptr;
  if (kmod_module_new_from_lookup(context, std::string(modalias).c_str(), &modules) >= 0) {
    kmod_list* each = nullptr;
    kmod_list_foreach(each, modules) {
      kmod_module* module = kmod_module_get_module(each);
      kmod_module_probe_insert_module(module, KMOD_PROBE_APPLY_BLACKLIST, nullptr, nullptr, nullptr, nullptr);
      kmod_module_unref(module);
    }
    kmod_module_unref_list(modules);
  }
  kmod_unref(context);
}

}  // namespace marvesk::platform::posix
