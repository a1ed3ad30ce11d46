# The names hosts show and the files and bundle folders the plug-ins ship as. The build, the
# user install, the Debian package and the tests take them from here, so a rename is one line.
set(ZQR_SEND_NAME "ZQR Send")
set(ZQR_SUM_NAME "ZQR Sum")
set(ZQR_SEND_CLAP_FILE "${ZQR_SEND_NAME}.clap")
set(ZQR_SUM_CLAP_FILE "${ZQR_SUM_NAME}.clap")
set(ZQR_SEND_LV2_BUNDLE "${ZQR_SEND_NAME}.lv2")
set(ZQR_SUM_LV2_BUNDLE "${ZQR_SUM_NAME}.lv2")
set(ZQR_SEND_VST3_BUNDLE "${ZQR_SEND_NAME}.vst3")
set(ZQR_SUM_VST3_BUNDLE "${ZQR_SUM_NAME}.vst3")
