/*
 * Loads GIO at run time and fills one table of function pointers, read through gio. loadGio opens
 * the library, resolveAll looks up the names, and the table is published only when all were found.
 * Callers need a true from loadGio before calling through gio.
 */
#include "checks/system/gio_library_linux.h"

#include <dlfcn.h>

#include "kit/core/shared_library_linux.h"

namespace dnslens {
namespace {

// Written once, inside loadGio's first call, before any caller may read it.
GioLibrary loaded{};

// GLib's and GObject's functions are found among GIO's dependencies.
bool resolveAll(void* library, GioLibrary& lib) {
// The name is both the symbol looked up and the member filled, so the two must be spelled alike.
#define DNSLENS_RESOLVE(name) kit::resolveSymbol(library, #name, lib.name)
  return DNSLENS_RESOLVE(g_dbus_address_get_for_bus_sync) &&
         DNSLENS_RESOLVE(g_dbus_connection_new_for_address_sync) &&
         DNSLENS_RESOLVE(g_dbus_connection_call_sync) &&
         DNSLENS_RESOLVE(g_dbus_connection_close_sync) && DNSLENS_RESOLVE(g_object_unref) &&
         DNSLENS_RESOLVE(g_io_error_quark) && DNSLENS_RESOLVE(g_error_matches) &&
         DNSLENS_RESOLVE(g_error_free) && DNSLENS_RESOLVE(g_free) &&
         DNSLENS_RESOLVE(g_variant_type_checked_) && DNSLENS_RESOLVE(g_variant_new) &&
         DNSLENS_RESOLVE(g_variant_ref_sink) && DNSLENS_RESOLVE(g_variant_unref) &&
         DNSLENS_RESOLVE(g_variant_is_of_type) && DNSLENS_RESOLVE(g_variant_n_children) &&
         DNSLENS_RESOLVE(g_variant_get_child_value) && DNSLENS_RESOLVE(g_variant_get_child) &&
         DNSLENS_RESOLVE(g_variant_get) && DNSLENS_RESOLVE(g_variant_get_variant) &&
         DNSLENS_RESOLVE(g_variant_lookup_value) && DNSLENS_RESOLVE(g_variant_get_string) &&
         DNSLENS_RESOLVE(g_variant_get_boolean);
#undef DNSLENS_RESOLVE
}

}  // namespace

const GioLibrary& gio = loaded;

bool loadGio() {
  // A failure is kept as well: later calls return false without trying again.
  static const bool complete = [] {
    void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    GioLibrary lib{};
    if (!resolveAll(library, lib)) {
      dlclose(library);
      return false;
    }
    // The library stays open from here on, since these pointers lead into it.
    loaded = lib;
    return true;
  }();
  return complete;
}

}  // namespace dnslens
