# Unpacks library jars into one folder that is packed into engine.jar with the engine's classes.
# Called as: cmake -DJARS=a.jar;b.jar -DOUT=folder -P UnpackJars.cmake
# Classes and resources are merged; each jar's META-INF/MANIFEST.MF, signatures and build
# metadata are left out; its LICENSE and NOTICE go to META-INF/licenses/<jar name>/; service
# registrations of the same name are concatenated.
if(NOT JARS OR NOT OUT)
  message(FATAL_ERROR "UnpackJars.cmake needs JARS and OUT")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(scratch "${OUT}.scratch")
foreach(jar IN LISTS JARS)
  get_filename_component(name "${jar}" NAME_WE)
  file(REMOVE_RECURSE "${scratch}")
  file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${scratch}")
  file(COPY "${scratch}/" DESTINATION "${OUT}"
       PATTERN "META-INF" EXCLUDE
       PATTERN "module-info.class" EXCLUDE)
  file(GLOB services RELATIVE "${scratch}" "${scratch}/META-INF/services/*")
  foreach(entry IN LISTS services)
    file(READ "${scratch}/${entry}" text)
    file(APPEND "${OUT}/${entry}" "${text}\n")
  endforeach()
  file(GLOB notices "${scratch}/META-INF/LICENSE*" "${scratch}/META-INF/NOTICE*")
  if(notices)
    file(COPY ${notices} DESTINATION "${OUT}/META-INF/licenses/${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
