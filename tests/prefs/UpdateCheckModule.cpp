// Stands in for a plug-in library with the update check compiled in, which the test loads
// and unloads as a host does. Only these entry points are visible from outside.
#include "prefs/ZQRUpdateCheck.h"

#define ZQR_MODULE_ENTRY extern "C" __attribute__ ((visibility ("default")))

ZQR_MODULE_ENTRY void zqrModuleStartCheck (const char* serverBaseUrl)
{
    zqrupdate::setUpdateServerForTesting (serverBaseUrl);
    zqrupdate::startUpdateCheck();
}

ZQR_MODULE_ENTRY void zqrModuleCancelCheck()
{
    zqrupdate::cancelPendingUpdateCheck();
}

ZQR_MODULE_ENTRY bool zqrModuleCheckRunning()
{
    return zqrupdate::isUpdateCheckRunning();
}
