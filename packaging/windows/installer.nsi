; The Windows installer: a per-machine install into Program Files\Quorvel, with
; Chinese pages, an entry in Apps & features and an uninstaller that takes
; away every file and registry entry it made.
;
; Made by packaging/windows/CMakeLists.txt, which defines:
;   VERSION            the program's version (x.y.z)
;   OUTFILE            the installer to write
;   QUORVEL_BATCH_EXE  quorvel-batch.exe
;   QUORVEL_EXE        quorvel.exe, when the build has the window; the
;                      Start-menu entry and the folders' context menu start it
;   MACHINE_PATH       machine-path.exe, which edits the machine's PATH
;   ICON               the program's icon
;   LICENSE            the license, shown on a page and installed
;   README             the read-me (说明.txt), installed
;
; Silent install: setup.exe /S [/ADDTOPATH] [/D=FOLDER]; /ADDTOPATH ticks the
; PATH component. Silent uninstall: uninstall.exe /S.

; A 64-bit installer, as the programs are: it sees Program Files and the
; registry as 64-bit programs do.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"
!define FOLDER_VERB "Software\Classes\Directory\shell\Quorvel"
!define BACKGROUND_VERB "Software\Classes\Directory\Background\shell\Quorvel"
!define START_MENU_ENTRY "$SMPROGRAMS\Quorvel.lnk"
!define PUBLISHER "Quorvel developers"

Name "Quorvel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorvel"
BrandingText "Quorvel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Quorvel"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "Quorvel ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright (c) 2026 The Quorvel authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Quorvel" SectionProgram
  SectionIn RO
  SetRegView 64
  SetShellVarContext all
  Call RemoveEarlierInstall
  Call FindFirstNewFolder
  Pop $R0

  SetOutPath "$INSTDIR"
!ifdef QUORVEL_BATCH_EXE
  File "/oname=quorvel-batch.exe" "${QUORVEL_BATCH_EXE}"
!endif
!ifdef QUORVEL_EXE
  File "/oname=quorvel.exe" "${QUORVEL_EXE}"
!endif
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=说明.txt" "${README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

!ifdef QUORVEL_EXE
  ; The shortcut starts the window in the user's own Documents folder, where
  ; its outputs go, never in Program Files. The shell expands the variable
  ; for whoever starts it; $OUTDIR is the shortcut's working folder.
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "${START_MENU_ENTRY}" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "${FOLDER_VERB}" "" "用 Quorvel 打开"
  WriteRegStr HKLM "${FOLDER_VERB}" "Icon" "$INSTDIR\quorvel.exe,0"
  WriteRegStr HKLM "${FOLDER_VERB}\command" "" '"$INSTDIR\quorvel.exe" "%1"'
  ; On a folder's background the open folder is %V.
  WriteRegStr HKLM "${BACKGROUND_VERB}" "" "用 Quorvel 打开"
  WriteRegStr HKLM "${BACKGROUND_VERB}" "Icon" "$INSTDIR\quorvel.exe,0"
  WriteRegStr HKLM "${BACKGROUND_VERB}\command" "" '"$INSTDIR\quorvel.exe" "%V"'
  !define DISPLAY_ICON "$INSTDIR\quorvel.exe,0"
!else
  !define DISPLAY_ICON "$INSTDIR\uninstall.exe,0"
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${DISPLAY_ICON}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "FirstNewFolder" "$R0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; NSIS's strings hold 1024 characters, fewer than a PATH may, so the PATH is
; edited by machine-path.exe, which reads and writes it whole. The entry is
; recorded only when this install added it, so that uninstalling leaves a
; PATH that already named the folder as it was.
Section /o "将 quorvel-batch.exe 加入 PATH" SectionPath
  SetRegView 64
  InitPluginsDir
  File "/oname=$PLUGINSDIR\machine-path.exe" "${MACHINE_PATH}"
  nsExec::ExecToLog '"$PLUGINSDIR\machine-path.exe" add "$INSTDIR"'
  Pop $0
  ${If} $0 == 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  ${ElseIf} $0 != 1
    MessageBox MB_ICONEXCLAMATION "无法将 $INSTDIR 加入系统的 PATH（machine-path 返回 $0）。" /SD IDOK
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "Quorvel 的程序、许可证和自述文件。"
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} "把安装文件夹加入系统的 PATH，以便在命令提示符和 PowerShell 中直接运行 quorvel-batch。"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  ClearErrors
  ${GetOptions} $CMDLINE "/ADDTOPATH" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

; An earlier install is uninstalled first, in place, so that its files, its
; PATH entry and its registry entries do not outlive this one.
Function RemoveEarlierInstall
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
FunctionEnd

; HKEY_LOCAL_MACHINE is (HKEY)(LONG)0x80000002, sign-extended in a 64-bit
; pointer.
!macro DeleteEmptyKey KEY
  System::Call 'shlwapi::SHDeleteEmptyKeyW(p -2147483646, w "${KEY}") i'
!macroend

; The outermost folder of $INSTDIR that does not exist yet ($INSTDIR itself
; when its parent does), which the uninstaller takes away, when empty, with
; the folders inside it.
Function FindFirstNewFolder
  Push $0
  Push $1
  StrCpy $0 "$INSTDIR"
  ${Do}
    ${GetParent} "$0" $1
    ${If} $1 == ""
    ${OrIf} ${FileExists} "$1\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $1
  ${Loop}
  Pop $1
  Exch $0
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "FirstNewFolder"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PathEntry"
  ${If} $0 != ""
    InitPluginsDir
    File "/oname=$PLUGINSDIR\machine-path.exe" "${MACHINE_PATH}"
    nsExec::ExecToLog '"$PLUGINSDIR\machine-path.exe" remove "$0"'
    Pop $1
    ${If} $1 != 0
    ${AndIf} $1 != 1
      MessageBox MB_ICONEXCLAMATION "无法从系统的 PATH 中去掉 $0（machine-path 返回 $1）。" /SD IDOK
    ${EndIf}
  ${EndIf}

  Delete "${START_MENU_ENTRY}"
  DeleteRegKey HKLM "${FOLDER_VERB}"
  DeleteRegKey HKLM "${BACKGROUND_VERB}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The verbs' parent keys, when writing the verbs made them: each is taken
  ; away only while it holds neither a key nor a value.
  !insertmacro DeleteEmptyKey "Software\Classes\Directory\Background\shell"
  !insertmacro DeleteEmptyKey "Software\Classes\Directory\Background"
  !insertmacro DeleteEmptyKey "Software\Classes\Directory\shell"
  !insertmacro DeleteEmptyKey "Software\Classes\Directory"

  Delete "$INSTDIR\quorvel-batch.exe"
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\说明.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The folders around it that the install made, while empty.
  ${If} $R0 != ""
    StrCpy $0 "$INSTDIR"
    ${DoUntil} $0 == $R0
      ${GetParent} "$0" $0
      ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
      RMDir "$0"
    ${Loop}
  ${EndIf}

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
