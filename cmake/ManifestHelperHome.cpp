// Linked into the framework's LV2 manifest helper, which loads the built plug-in to describe it: the folders
// the plug-in makes when it is loaded go to a home in the build tree, not to the home of whoever builds it.
#include <cstdlib>

namespace
{
struct ManifestHelperHome
{
    ManifestHelperHome()
    {
        setenv ("XDG_DATA_HOME", MORVANE_MANIFEST_HOME "/data", 1);
        setenv ("XDG_CONFIG_HOME", MORVANE_MANIFEST_HOME "/config", 1);
    }
};

const ManifestHelperHome home; // before the helper's main loads the plug-in
} // namespace
