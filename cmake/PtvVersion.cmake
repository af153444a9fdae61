# Version records embedded in the deliverables.
#
# ptv_embed_version(<target> [DESCRIPTION text] [ORIGINAL_FILENAME name]
#                   [VERSION a.b.c.d] [INTERNAL_NAME name] [COMMENTS text]
#                   [TRADEMARKS text] [COPYRIGHT text])
#
# Adds to <target> a generated C source that holds the version record in the
# ELF section ".qel_version" (layout: support/VersionRecord.h). The source
# needs nothing but the compiler, so it also goes into the Qt-free
# libqelptv.so. The record is read back from the file by TVersionInfo.
#
# The fixed information follows the layout of a Windows version resource:
# file and product version words from VERSION, flags 1 in a Debug build,
# operating system 0, type 1 for a program and 2 for a library.
#
# Defaults: VERSION is PROJECT_VERSION (missing parts are 0); INTERNAL_NAME
# the target name; ORIGINAL_FILENAME the target's file name; DESCRIPTION a
# text per deliverable; COMMENTS and TRADEMARKS empty. A target gets one
# record: later calls for the same target are ignored, so a folder may call
# it with its own texts before the top level's call with the defaults.
#
# ptv_packed_version(<out-var> <a.b.c.d>) sets <out-var> to the packed
# 32-bit form (major << 24 | minor << 16 | release << 10 | build) as
# "0x........".

set(PTV_COMPANY_NAME "Qel")
set(PTV_PRODUCT_NAME "Pictavo")
set(PTV_LEGAL_COPYRIGHT "Copyright (C) Qel")

# Splits "a.b.c.d" into <prefix>_MAJOR .. <prefix>_BUILD (missing parts 0).
function(_ptv_version_parts prefix version)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts n)
  if(n GREATER 4)
    message(FATAL_ERROR "version '${version}' has more than four parts")
  endif()
  while(n LESS 4)
    list(APPEND parts 0)
    math(EXPR n "${n} + 1")
  endwhile()
  set(names MAJOR MINOR RELEASE BUILD)
  foreach(i RANGE 3)
    list(GET parts ${i} p)
    list(GET names ${i} name)
    if(NOT p MATCHES "^[0-9]+$" OR p GREATER 65535)
      message(FATAL_ERROR "version '${version}': part '${p}' is not a number from 0 to 65535")
    endif()
    set(${prefix}_${name} ${p} PARENT_SCOPE)
  endforeach()
endfunction()

function(ptv_packed_version out version)
  _ptv_version_parts(v "${version}")
  math(EXPR packed "((${v_MAJOR} & 255) << 24) | ((${v_MINOR} & 255) << 16) | ((${v_RELEASE} & 63) << 10) | (${v_BUILD} & 1023)"
       OUTPUT_FORMAT HEXADECIMAL)
  set(${out} ${packed} PARENT_SCOPE)
endfunction()

# A C string literal of any text: backslash, quote, '?' (trigraphs) and the
# '$' of generator expressions escaped; line breaks as \n.
function(_ptv_c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")
  string(REPLACE "$" "\\044" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(ptv_embed_version target)
  cmake_parse_arguments(A "" "DESCRIPTION;ORIGINAL_FILENAME;VERSION;INTERNAL_NAME;COMMENTS;TRADEMARKS;COPYRIGHT" "" ${ARGN})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "ptv_embed_version: no target '${target}'")
  endif()
  get_property(done TARGET ${target} PROPERTY PTV_VERSION_EMBEDDED)
  if(done)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type 1)   # program
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(file_type 2)   # library
  else()
    message(WARNING "ptv_embed_version: '${target}' is not a program or a shared library; no version record")
    return()
  endif()
  set_property(TARGET ${target} PROPERTY PTV_VERSION_EMBEDDED TRUE)

  set(version "${A_VERSION}")
  if(version STREQUAL "")
    set(version "${PROJECT_VERSION}")
  endif()
  _ptv_version_parts(v "${version}")
  set(version_text "${v_MAJOR}.${v_MINOR}.${v_RELEASE}.${v_BUILD}")
  math(EXPR ms "(${v_MAJOR} << 16) | ${v_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR ls "(${v_RELEASE} << 16) | ${v_BUILD}" OUTPUT_FORMAT HEXADECIMAL)

  if(NOT DEFINED A_DESCRIPTION)
    if(target STREQUAL "Resize")
      set(A_DESCRIPTION "QEL Pictavo")
    elseif(target STREQUAL "qelptv")
      set(A_DESCRIPTION "Pictavo resampling library")
    elseif(target STREQUAL "PtvShell64")
      set(A_DESCRIPTION "Pictavo file-manager extension")
    else()
      set(A_DESCRIPTION "${target}")
    endif()
  endif()
  if(NOT DEFINED A_INTERNAL_NAME)
    set(A_INTERNAL_NAME "${target}")
  endif()
  if(NOT DEFINED A_COPYRIGHT)
    set(A_COPYRIGHT "${PTV_LEGAL_COPYRIGHT}")
  endif()

  set(strings "")
  foreach(pair
      "Comments|${A_COMMENTS}"
      "CompanyName|${PTV_COMPANY_NAME}"
      "FileDescription|${A_DESCRIPTION}"
      "FileVersion|${version_text}"
      "InternalName|${A_INTERNAL_NAME}"
      "LegalCopyright|${A_COPYRIGHT}"
      "LegalTrademarks|${A_TRADEMARKS}"
      "ProductName|${PTV_PRODUCT_NAME}"
      "ProductVersion|${version_text}")
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} name)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${pair}" ${from} -1 value)
    _ptv_c_string(cvalue "${value}")
    string(APPEND strings "  \"${name}\\0\" ${cvalue} \"\\0\" \\\n")
  endforeach()
  if(DEFINED A_ORIGINAL_FILENAME)
    _ptv_c_string(original "${A_ORIGINAL_FILENAME}")
  else()
    # Generator expressions are evaluated in the generated file; every '$' of
    # a text is escaped, so only ours are.
    set(original "\"$<TARGET_FILE_NAME:${target}>\"")
  endif()
  string(APPEND strings "  \"OriginalFilename\\0\" ${original} \"\\0\" \\\n")

  set(out "${CMAKE_BINARY_DIR}/ptv_version/${target}_version.c")
  file(GENERATE OUTPUT "${out}" CONTENT "\
/* Generated by ptv_embed_version for ${target}; do not edit. */
#include <stdint.h>

#define PTV_VERSION_STRINGS \\
${strings}  \"\"

struct ptv_version_record {
  char magic[8];
  uint32_t length;
  uint16_t layout;
  uint16_t translation_count;
  uint32_t fixed[13];
  uint16_t translations[2];
  char strings[sizeof(PTV_VERSION_STRINGS)];
};

#if defined(__has_attribute)
#if __has_attribute(retain)
#define PTV_RETAIN __attribute__((retain))
#endif
#endif
#ifndef PTV_RETAIN
#define PTV_RETAIN
#endif

__attribute__((section(\".qel_version\"), used, aligned(4))) PTV_RETAIN
static const struct ptv_version_record ptv_version_record = {
  {'Q', 'E', 'L', 'V', 'E', 'R', 'S', 'N'},
  sizeof(struct ptv_version_record),
  1,
  1,
  {
    0xFEEF04BDu, 0x00010000u,       /* signature, layout */
    ${ms}u, ${ls}u,                 /* file version */
    ${ms}u, ${ls}u,                 /* product version */
    0x3Fu, $<IF:$<CONFIG:Debug>,1u,0u>, /* flags mask, flags (1: debug build) */
    0u,                             /* operating system: not a Windows one */
    ${file_type}u, 0u,                      /* type, subtype */
    0u, 0u                          /* date */
  },
  {0x0409, 1200},                   /* English (United States), UTF-16 */
  PTV_VERSION_STRINGS
};
")
  set_source_files_properties("${out}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE LANGUAGE C)
  target_sources(${target} PRIVATE "${out}")
endfunction()
