// The class versions of the upgrader's records: what it reads at most and
// what it writes. The test fixtures are written by a build of the same
// records that defines some of these as older versions.
#pragma once

#ifndef UPGRADER_VERSION_Drawer
#define UPGRADER_VERSION_Drawer 0
#endif
#ifndef UPGRADER_VERSION_Component
#define UPGRADER_VERSION_Component 0
#endif
#ifndef UPGRADER_VERSION_AxesComponent
#define UPGRADER_VERSION_AxesComponent 1
#endif
#ifndef UPGRADER_VERSION_CurveChainComponent
#define UPGRADER_VERSION_CurveChainComponent 1
#endif
#ifndef UPGRADER_VERSION_CurveComponent
#define UPGRADER_VERSION_CurveComponent 1
#endif
#ifndef UPGRADER_VERSION_FaceComponent
#define UPGRADER_VERSION_FaceComponent 0
#endif
#ifndef UPGRADER_VERSION_LayerComponent
#define UPGRADER_VERSION_LayerComponent 0
#endif
#ifndef UPGRADER_VERSION_OperationComponent
#define UPGRADER_VERSION_OperationComponent 2
#endif
#ifndef UPGRADER_VERSION_OperationSetupComponent
#define UPGRADER_VERSION_OperationSetupComponent 1
#endif
#ifndef UPGRADER_VERSION_ProjectComponent
#define UPGRADER_VERSION_ProjectComponent 2
#endif
#ifndef UPGRADER_VERSION_PlaneCurveComponent
#define UPGRADER_VERSION_PlaneCurveComponent 0
#endif
#ifndef UPGRADER_VERSION_ShellComponent
#define UPGRADER_VERSION_ShellComponent 1
#endif
#ifndef UPGRADER_VERSION_TriGridMeshComponent
#define UPGRADER_VERSION_TriGridMeshComponent 1
#endif
#ifndef UPGRADER_VERSION_TriMeshComponent
#define UPGRADER_VERSION_TriMeshComponent 1
#endif
#ifndef UPGRADER_VERSION_ViewerComponent
#define UPGRADER_VERSION_ViewerComponent 0
#endif
#ifndef UPGRADER_VERSION_SafeSerializableComponentMap
#define UPGRADER_VERSION_SafeSerializableComponentMap 0
#endif
#ifndef UPGRADER_VERSION_Project
#define UPGRADER_VERSION_Project 4
#endif
#ifndef UPGRADER_VERSION_CorvaneOperation
#define UPGRADER_VERSION_CorvaneOperation 4
#endif
#ifndef UPGRADER_VERSION_Corvane2xOperation
#define UPGRADER_VERSION_Corvane2xOperation 1
#endif
#ifndef UPGRADER_VERSION_Corvane3xOperation
#define UPGRADER_VERSION_Corvane3xOperation 6
#endif
#ifndef UPGRADER_VERSION_Corvane5xOperation
#define UPGRADER_VERSION_Corvane5xOperation 3
#endif
// The base record of the oldest operation records; read only, except by
// the test fixtures.
#ifndef UPGRADER_VERSION_OperationComponentRetired
#define UPGRADER_VERSION_OperationComponentRetired 2
#endif
