# The sub-folders of an engine folder and which of them uses which.
#
# Every engine folder (engine/<layer>) keeps its sources in sub-folders by concern, and
# its README.md draws them as a table whose first column names a sub-folder and whose
# last column lists, in backticks, the sub-folders of the same layer it uses:
#
#   | sub-folder | what lives there | main types | uses |
#   |---|---|---|---|
#   | `cache/` | the page cache | `TTdbPageManager` | `container`, `crypto`, `files` |
#
# lyravox_check_subfolder_map(<layer dir> <error variable>) reads the includes of every
# source, takes "#include "<layer>/<sub>/..."" from a file in another sub-folder as a
# use, and sets the variable to a description of what is wrong, or to "" when:
#  - no source lies directly in the layer folder,
#  - the README's table names exactly the sub-folders on disk,
#  - the uses in the sources are exactly the uses the README draws, and
#  - the uses form no circle.
# Deeper folders (types/strings/) belong to their first-level sub-folder.

function(lyravox_check_subfolder_map dir error_var)
  get_filename_component(layer ${dir} NAME)
  set(problems)

  # The README's table.
  set(drawn)
  if(EXISTS ${dir}/README.md)
    file(STRINGS ${dir}/README.md rows REGEX "^\\| `[a-z_]+/` \\|")
    foreach(row ${rows})
      string(REGEX MATCH "^\\| `([a-z_]+)/`" _ "${row}")
      set(sub ${CMAKE_MATCH_1})
      string(REGEX REPLACE "\\|[ \t]*$" "" row "${row}")
      string(REGEX REPLACE "^.*\\|" "" uses_cell "${row}")
      string(REGEX MATCHALL "`[a-z_]+`" uses "${uses_cell}")
      string(REPLACE "`" "" uses "${uses}")
      list(SORT uses)
      list(APPEND drawn ${sub})
      set(drawn_${sub} ${uses})
    endforeach()
  endif()

  # The sub-folders on disk and the uses their sources make.
  file(GLOB entries LIST_DIRECTORIES true ${dir}/*)
  set(subs)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry})
      list(APPEND subs ${name})
    elseif(name MATCHES "\\.(h|cpp)$")
      list(APPEND problems "${layer}/${name} lies outside every sub-folder")
    endif()
  endforeach()

  foreach(sub ${subs})
    set(used_${sub})
    file(GLOB_RECURSE sources ${dir}/${sub}/*.h ${dir}/${sub}/*.cpp)
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${layer}/")
      foreach(line ${lines})
        string(REGEX MATCH "\"${layer}/([a-z_]+)/" _ "${line}")
        set(target ${CMAKE_MATCH_1})
        if(target AND NOT target STREQUAL sub)
          list(APPEND used_${sub} ${target})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES used_${sub})
    list(SORT used_${sub})
  endforeach()

  foreach(sub ${subs})
    if(NOT sub IN_LIST drawn)
      list(APPEND problems "${layer}/README.md does not draw the sub-folder ${sub}/")
    elseif(NOT "${used_${sub}}" STREQUAL "${drawn_${sub}}")
      list(JOIN used_${sub} ", " actual)
      list(JOIN drawn_${sub} ", " promised)
      list(APPEND problems
        "${layer}/${sub}/ uses [${actual}], its README row says [${promised}]")
    endif()
  endforeach()
  foreach(sub ${drawn})
    if(NOT sub IN_LIST subs)
      list(APPEND problems "${layer}/README.md draws ${sub}/, which does not exist")
    endif()
  endforeach()

  # Peel off sub-folders that use nothing left; whatever cannot be peeled lies on a
  # circle or leads into one.
  set(left ${subs})
  set(peeled TRUE)
  while(left AND peeled)
    set(peeled FALSE)
    foreach(sub ${left})
      set(waits FALSE)
      foreach(target ${used_${sub}})
        if(target IN_LIST left)
          set(waits TRUE)
        endif()
      endforeach()
      if(NOT waits)
        list(REMOVE_ITEM left ${sub})
        set(peeled TRUE)
      endif()
    endforeach()
  endwhile()
  # Of those, peel off the ones no other one uses: they only lead into a circle.
  set(peeled TRUE)
  while(left AND peeled)
    set(peeled FALSE)
    foreach(sub ${left})
      set(used FALSE)
      foreach(other ${left})
        if(sub IN_LIST used_${other})
          set(used TRUE)
        endif()
      endforeach()
      if(NOT used)
        list(REMOVE_ITEM left ${sub})
        set(peeled TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    list(JOIN left ", " circle)
    list(APPEND problems "${layer}: sub-folders use each other in a circle: ${circle}")
  endif()

  list(JOIN problems "\n" text)
  set(${error_var} "${text}" PARENT_SCOPE)
endfunction()
