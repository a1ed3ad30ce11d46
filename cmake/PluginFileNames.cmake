# The names hosts show and the files and bundle folders the plug-ins ship as. The build, the
# user install, the Debian package and the tests take them from here, so a rename is one line.
set(ZQR_SEND_NAME "ZQR Send")
set(ZQR_SUM_NAME "ZQR Sum")
set(ZQR_SEND_CLAP_FILE "${ZQR_SEND_NAME}.clap")
set(ZQR_SUM_CLAP_FILE "${ZQR_SUM_NAME}.clap")
# LV2 tools split paths on spaces: the LV2 folders (and their binaries) have none.
set(ZQR_SEND_LV2_BUNDLE "ZQR-Send.lv2")
set(ZQR_SUM_LV2_BUNDLE "ZQR-Sum.lv2")
# What earlier builds installed the LV2 bundles as (same URIs: a host would see each twice).
set(ZQR_FORMER_LV2_BUNDLES "ZQR Send.lv2;ZQR Sum.lv2")
set(ZQR_SEND_VST3_BUNDLE "${ZQR_SEND_NAME}.vst3")
set(ZQR_SUM_VST3_BUNDLE "${ZQR_SUM_NAME}.vst3")
