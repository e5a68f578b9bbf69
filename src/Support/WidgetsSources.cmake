# Support files that need Qt Widgets; they build into tessaryn_views, not tessaryn_core.
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES NotchPanelController.cpp NotchPanelController.h)
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES LockScreenController.cpp LockScreenController.h)
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES MivoNotchPanel.cpp MivoNotchPanel.h)
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES DevelopmentWindows.cpp DevelopmentWindows.h)
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES MivoPanelTrackingView.cpp MivoPanelTrackingView.h)
list(APPEND TESSARYN_SUPPORT_WIDGETS_SOURCES MivoPanelSurface.cpp MivoPanelSurface.h)
