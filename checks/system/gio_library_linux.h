// GIO and the GLib under it, loaded when the checks first ask systemd-resolved: a start-up
// that maps the stack waits for it, and many runs never ask.
#pragma once

#include <gio/gio.h>

namespace dnslens {

// The functions of GIO and GLib the system DNS reader calls, named as theirs.
struct GioLibrary {
  decltype(&::g_dbus_address_get_for_bus_sync) g_dbus_address_get_for_bus_sync;
  decltype(&::g_dbus_connection_new_for_address_sync) g_dbus_connection_new_for_address_sync;
  decltype(&::g_dbus_connection_call_sync) g_dbus_connection_call_sync;
  decltype(&::g_dbus_connection_close_sync) g_dbus_connection_close_sync;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_io_error_quark) g_io_error_quark;
  decltype(&::g_error_matches) g_error_matches;
  decltype(&::g_error_free) g_error_free;
  decltype(&::g_free) g_free;
  decltype(&::g_variant_type_checked_) g_variant_type_checked_;
  decltype(&::g_variant_new) g_variant_new;
  decltype(&::g_variant_ref_sink) g_variant_ref_sink;
  decltype(&::g_variant_unref) g_variant_unref;
  decltype(&::g_variant_is_of_type) g_variant_is_of_type;
  decltype(&::g_variant_n_children) g_variant_n_children;
  decltype(&::g_variant_get_child_value) g_variant_get_child_value;
  decltype(&::g_variant_get_child) g_variant_get_child;
  decltype(&::g_variant_get) g_variant_get;
  decltype(&::g_variant_get_variant) g_variant_get_variant;
  decltype(&::g_variant_lookup_value) g_variant_lookup_value;
  decltype(&::g_variant_get_string) g_variant_get_string;
  decltype(&::g_variant_get_boolean) g_variant_get_boolean;
};

// Loads GIO by its fixed soname at the first call, never a path from outside, and keeps it.
// False when it cannot be loaded or lacks one of the functions. Safe from any thread.
bool loadGio();

// The functions, once loadGio() has returned true; all null before.
extern const GioLibrary& gio;

}  // namespace dnslens
