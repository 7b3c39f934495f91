// Shells' B-rep models as text, for the project file: the text is Open
// CASCADE's B-rep text of the whole shape, nothing around it.
#pragma once

#include "Component/ShellComponent.h"

namespace shapebridge {

// Appends the model's text to helper.text (triangulations are left out of
// the text; the live shape keeps them). 0 done, 1 without a model;
// std::runtime_error when Open CASCADE cannot write the shape.
int saveShapeToText(component::ShellComponent::SerializationHelper& helper);
// Replaces helper.model by the shape read from helper.text. 0 done; 1 for an
// empty text or a text that holds no shape, which leave the model as it was.
int loadShapeFromText(component::ShellComponent::SerializationHelper& helper);

}  // namespace shapebridge
