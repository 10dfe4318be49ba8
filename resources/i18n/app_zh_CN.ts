<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>Can&apos;t run</source>
        <translation>无法运行</translation>
    </message>
    <message>
        <source>An app instance is running</source>
        <translation>一个程序实例已经在运行</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>%1Day%2Hour</source>
        <translation>%1天%2小时</translation>
    </message>
    <message>
        <source>%1Hour%2Min</source>
        <translation>%1小时%2分钟</translation>
    </message>
    <message>
        <source>%1Min</source>
        <translation>%1分钟</translation>
    </message>
    <message>
        <source>Valid until yyyy/MM/dd</source>
        <translation>有限期至yyyy/MM/dd</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Do not remind</source>
        <translation>不再提醒</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Sign in</source>
        <translation>登录</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Devices</source>
        <translation>设备</translation>
    </message>
</context>
<context>
    <name>ZorQuickBaseWindow</name>
    <message>
        <source>Loading</source>
        <translation>加载中</translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message>
        <source>Show Main Window</source>
        <translation>显示主界面</translation>
    </message>
    <message>
        <source>Exit Application</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>Fail to relaunch application</source>
        <translation>重启程序失败</translation>
    </message>
</context>
<context>
    <name>PushMsgModel</name>
    <message>
        <source>just now</source>
        <translation>刚刚</translation>
    </message>
    <message>
        <source>%1 minutes ago</source>
        <translation>%1分钟前</translation>
    </message>
    <message>
        <source>%1 hours ago</source>
        <translation>%1小时前</translation>
    </message>
</context>
</TS>
