# FSCENE_PACKAGE_VERSION: PROJECT_VERSION, then "+git", the commit's date and time (UTC) and its
# short hash, e.g. 1.0.0+git20261219.095303.2898623. The date comes first so that every later
# commit makes a greater Debian version, and a rebuilt package replaces an installed one.
# FSCENE_PACKAGE_DATE: that commit's date as Debian's changelog writes it.
# Without git, or outside a clone, the version is PROJECT_VERSION and the date the build's
# (SOURCE_DATE_EPOCH when it is set).
set(FSCENE_PACKAGE_VERSION ${PROJECT_VERSION})
string(TIMESTAMP FSCENE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

find_package(Git QUIET)
if(GIT_FOUND)
    # Only our own clone's commit: a source tree unpacked inside another repository is not one.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                    OUTPUT_VARIABLE fscene_git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" fscene_source_dir)
endif()
if(GIT_FOUND AND fscene_git_top STREQUAL fscene_source_dir)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1
                "--date=format-local:%Y%m%d.%H%M%S|%a, %d %b %Y %H:%M:%S +0000"
                --format=%cd|%h
        OUTPUT_VARIABLE fscene_commit
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE fscene_git_result
        ERROR_QUIET)
    if(fscene_git_result EQUAL 0 AND fscene_commit MATCHES "^([0-9.]+)\\|([^|]+)\\|([0-9a-f]+)$")
        set(FSCENE_PACKAGE_VERSION "${PROJECT_VERSION}+git${CMAKE_MATCH_1}.${CMAKE_MATCH_3}")
        set(FSCENE_PACKAGE_DATE "${CMAKE_MATCH_2}")
        # A new commit or checkout moves HEAD's log: the next build configures again.
        execute_process(
            COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                    --git-path HEAD --git-path logs/HEAD
            OUTPUT_VARIABLE fscene_head_files
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
        string(REPLACE "\n" ";" fscene_head_files "${fscene_head_files}")
        foreach(file IN LISTS fscene_head_files)
            if(EXISTS ${file})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
            endif()
        endforeach()
    endif()
endif()
