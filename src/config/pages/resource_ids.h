// Identifiers of the property pages' resources, shared by the resource scripts and the pages' code.
// Plain macros, because the resource compiler reads this header too.
#pragma once

// Page titles (string table).
#define IDS_TITLE_SETTINGS 1
#define IDS_TITLE_ABOUT 2

// Dialog templates: the demultiplexer's About page, the Settings page, the stream parser's About page.
#define IDD_ABOUT_DEMULTIPLEXER 101
#define IDD_SETTINGS 107
#define IDD_ABOUT_STREAM_PARSER 108

// The logo drawn on both About pages.
#define IDB_LOGO 111

// Controls of the About pages.
#define IDC_PARSER_NAME 1004
#define IDC_DEMULTIPLEXER_NAME 1007
#define IDC_VERSION 1032
