// Adds one event to a calendar of evolution-data-server on the session bus of its environment,
// as another calendar program would: tessaryn-eds-add-event <calendar uid> <VEVENT text>.
#include <libecal/libecal.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        g_printerr("registry: %s\n", error->message);
        return 1;
    }
    ESource *source = e_source_registry_ref_source(registry, argv[1]);
    if (!source)
        return 1;
    EClient *client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 10, nullptr, &error);
    if (!client) {
        g_printerr("connect: %s\n", error->message);
        return 1;
    }
    ICalComponent *component = i_cal_component_new_from_string(argv[2]);
    if (!component)
        return 1;
    gchar *uid = nullptr;
    if (!e_cal_client_create_object_sync(reinterpret_cast<ECalClient *>(client), component, E_CAL_OPERATION_FLAG_NONE,
                                         &uid, nullptr, &error)) {
        g_printerr("create: %s\n", error->message);
        return 1;
    }
    g_free(uid);
    g_object_unref(component);
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);
    return 0;
}
