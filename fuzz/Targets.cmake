# The fuzz targets: qvx_fuzz(NAME SOURCE LIBRARIES...). The fuzz project
# builds each with libFuzzer; the test builds link each with Replay.cpp and run
# it over corpus/NAME/ as a test (tests/fuzz/).
qvx_fuzz(decode_text FuzzDecodeText.cpp core)
qvx_fuzz(calendar FuzzCalendar.cpp core)
qvx_fuzz(device_status FuzzDeviceStatus.cpp core)
qvx_fuzz(frame FuzzFrame.cpp link)
qvx_fuzz(serial_receive FuzzSerialReceive.cpp link)
qvx_fuzz(report FuzzReport.cpp reportfile)
qvx_fuzz(settings_document FuzzSettingsDocument.cpp config)
qvx_fuzz(status_document FuzzStatusDocument.cpp config)
qvx_fuzz(live_values FuzzLiveValues.cpp monitor)
qvx_fuzz(clock_reply FuzzClockReply.cpp config monitor)

