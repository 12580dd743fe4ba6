/*
 * Defines a GApplication subclass that overrides add_platform_data, the hook GIO calls to gather
 * what travels with a command line. class_init saves the parent class, and the override calls the
 * parent's hook first, so GApplication's own entries stay in the dictionary. The type is
 * registered when the first object is made.
 */
#include "forwarding_application.hpp"

namespace vorn {

namespace {

// Environment variable -> platform-data key, the names GTK reads on the receiving side.
struct ForwardedId {
  const char* variable;
  const char* key;
};
constexpr ForwardedId kForwardedIds[] = {
    {"DESKTOP_STARTUP_ID", "desktop-startup-id"},
    {"XDG_ACTIVATION_TOKEN", "activation-token"},
};

GApplicationClass* parent_class = nullptr;

void add_platform_data(GApplication* app, GVariantBuilder* builder) {
  parent_class->add_platform_data(app, builder);
  for (const auto& id : kForwardedIds) {
    const char* value = g_getenv(id.variable);
    // g_variant_new_string requires valid UTF-8, but the environment may hold other bytes; an
    // unset, empty or invalid variable adds no key.
    if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr)) {
      g_variant_builder_add(builder, "{sv}", id.key, g_variant_new_string(value));
    }
  }
}

void class_init(gpointer klass, gpointer) {
  parent_class = G_APPLICATION_CLASS(g_type_class_peek_parent(klass));
  G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
}

GType forwarding_application_type() {
  // A type name can be registered once per process, so the static keeps the result for later
  // calls.
  static const GType kType = g_type_register_static_simple(
      G_TYPE_APPLICATION, "VornForwardingApplication", sizeof(GApplicationClass), class_init,
      sizeof(GApplication), nullptr, static_cast<GTypeFlags>(0));
  return kType;
}

}  // namespace

GApplication* new_forwarding_application(const char* application_id, GApplicationFlags flags) {
  return G_APPLICATION(g_object_new(forwarding_application_type(), "application-id", application_id,
                                    "flags", flags, nullptr));
}

}  // namespace vorn
