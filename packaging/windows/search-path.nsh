; The program's folder in PATH, by YorlUpdaterPath (installed beside the
; program), which reads and writes PATH whole: NSIS strings hold 1024
; characters, and CPack's own PATH code would cut a longer PATH. CPack's code
; looks for $INSTDIR\bin, which this layout does not have, and so does nothing.
!include FileFunc.nsh

; After the files are in place. The options page's choice (a silent install
; takes its defaults: every user's PATH), or /NOPATH on the installer's
; command line for none; every user's PATH only for a machine-wide install,
; the user's own otherwise. The scope is kept for the uninstaller.
!macro YorlAddToPath
  StrCpy $R2 ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOPATH" $R1
  IfErrors 0 yorl_path_chosen
  StrCmp $DO_NOT_ADD_TO_PATH "1" yorl_path_chosen
  StrCpy $R2 "user"
  StrCmp $ADD_TO_PATH_ALL_USERS "1" 0 yorl_path_scope
  StrCmp $SV_ALLUSERS "AllUsers" 0 yorl_path_scope
  StrCpy $R2 "machine"
yorl_path_scope:
  DetailPrint "Adding $INSTDIR to the $R2 PATH"
  ExecWait '"$INSTDIR\YorlUpdaterPath.exe" add $R2 "$INSTDIR"' $R3
  StrCmp $R3 "0" yorl_path_chosen
  DetailPrint "PATH could not be changed (status $R3)"
  StrCpy $R2 ""
yorl_path_chosen:
  WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@" "YorlPathScope" "$R2"
!macroend

; Before the files go.
!macro YorlRemoveFromPath
  ReadRegStr $R2 SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@" "YorlPathScope"
  StrCmp $R2 "" yorl_path_removed
  DetailPrint "Removing $INSTDIR from the $R2 PATH"
  ExecWait '"$INSTDIR\YorlUpdaterPath.exe" remove $R2 "$INSTDIR"'
yorl_path_removed:
!macroend
